#pragma once
// The main window: owner of the session, of the pages and of the menus and toolbar. It moves
// the session between its two states and announces each change to the pages; each page resets
// its own controls.

#include "app/commands.hpp"
#include "app/dialog_host.hpp"
#include "app/form.hpp"
#include "app/page.hpp"
#include "platform/dialogs.hpp"
#include "platform/services.hpp"
#include "store/folder_lock.hpp"
#include "store/places.hpp"
#include "users/session.hpp"

#include <QMainWindow>
#include <QPoint>

#include <filesystem>
#include <memory>
#include <vector>

class QLabel;
class QTimer;

namespace quorvel::prefs::gui {
class PrefWindow;
}
namespace quorvel::users::gui {
class LoginPanel;
class Logout;
} // namespace quorvel::users::gui
namespace quorvel::backup::gui {
class BackupRestore;
}
namespace quorvel::print::gui {
class Printing;
}
namespace quorvel::update::gui {
class Updates;
}
namespace quorvel::about::gui {
class About;
}

namespace quorvel::app {

class AwayLock;

class Quorvel : public QMainWindow, private Shell {
    Q_OBJECT
public:
    Quorvel(store::Places places, platform::Dialogs& dialogs, platform::Services& services,
            platform::Http& http, QWidget* parent = nullptr);
    ~Quorvel() override;

    // The window's opening steps, in order: custom categories, installation code and user
    // list, account name, data folder, preferences.
    void open();

    // Any control of the window by name (the names are unique across the pages).
    QWidget* findControl(const QString& name) const;
    template <typename T> T* control(const QString& name) const {
        return qobject_cast<T*>(findControl(name));
    }
    // The page of that kind.
    template <class P> P& page() const {
        for (const auto& p : pages_) {
            if (auto* found = dynamic_cast<P*>(p.get())) {
                return *found;
            }
        }
        throw std::logic_error("no such page");
    }

    Commands& commands() { return *commands_; }
    DialogHost& dialogHost() { return dialogs_; }
    TabPanel* loginPanel() const { return loginPanel_; }
    TabPanel* workPanel() const { return workPanel_; }
    QTimer* logoutTimer() const { return logoutTimer_; }
    // The inactivity, screen-lock and sleep sign-out (away_lock.hpp).
    AwayLock& awayLock() const { return *awayLock_; }
    prefs::gui::PrefWindow& prefWindow() const { return *prefWindow_; }
    users::Session& session() { return session_; }
    users::gui::LoginPanel& loginHandler() const { return *loginHandler_; }
    // "Print" and "Page Setup"; the update check; the about box.
    print::gui::Printing& printing() const { return *printing_; }
    update::gui::Updates& updates() const { return *updates_; }
    about::gui::About& about() const { return *about_; }

    // Back to the signed-out state by one of the sign-out paths (see Shell).
    void signOut(SessionEvent path) override;

    // Loads the installation code and the user list and fills the login popup.
    void loadUsers();

    // Session fields of the window itself.
    const std::string& currentUser() const { return currentUser_; }
    const std::filesystem::path& prefFile() const { return prefFile_; }

    bool signedInShown() const;

    // The window's closing steps: the backup staging folder and archive are removed.
    void closeSteps();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shell.
    void enterSignedIn() override;
    void logoutDeclined() override;
    void quit() override;

    void buildForm();
    void connectCommands();
    void relayout();
    void showSignedOut();
    // "User: " and the name on the window, elided in the middle when it does not fit.
    void showUserName();
    void announce(const std::function<void(Page&)>& step);
    // A busy cursor and a line of text while another program keeps the data folder.
    void watchLockWaits();
    void showLockWait(store::LockWait::Kind kind);

    // Reads the preferences (they arrive with the preferences window).
    void loadPrefs();
    // Where backups go.
    std::filesystem::path backupLocation() const;
    // Reads the installation again after its files were replaced: the custom categories and the
    // user list.
    void reloadInstallation();

    store::Places places_;
    QLabel* waitLabel_ = nullptr;
    DialogHost dialogs_;
    platform::Services& services_;
    platform::Http& http_;
    users::Session session_;
    Commands* commands_ = nullptr;
    std::unique_ptr<PageContext> context_;

    Form form_; // the window's own controls
    QWidget* content_ = nullptr;
    TabPanel* loginPanel_ = nullptr;
    TabPanel* workPanel_ = nullptr;
    QTimer* logoutTimer_ = nullptr;
    AwayLock* awayLock_ = nullptr;
    prefs::gui::PrefWindow* prefWindow_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    users::gui::LoginPanel* loginHandler_ = nullptr;
    std::vector<std::unique_ptr<Page>> pages_; // the login panel first, then the work pages
    std::unique_ptr<users::gui::Logout> logout_;
    std::unique_ptr<backup::gui::BackupRestore> backup_;
    print::gui::Printing* printing_ = nullptr;
    update::gui::Updates* updates_ = nullptr;
    about::gui::About* about_ = nullptr;

    std::string currentUser_;
    std::filesystem::path prefFile_;
    QPoint dragOffset_;
    bool dragging_ = false;
    bool closed_ = false;
};

} // namespace quorvel::app
