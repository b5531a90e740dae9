#pragma once
// A page of the window: the login panel or a page of the work panel. A page builds its own
// controls from its table, handles their events through the core, and resets itself when the
// window announces a change of the session; it never touches another page's controls. What it
// may use is its context: the session, the dialogs, the desktop's services, the places, the
// commands, and the shell that changes the session state.

#include "app/commands.hpp"
#include "app/form.hpp"
#include "store/outcome.hpp"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <memory>
#include <span>

namespace quorvel::platform {
class Services;
class Http;
} // namespace quorvel::platform
namespace quorvel::store {
struct Places;
}
namespace quorvel::users {
class Session;
}

namespace quorvel::app {

class DialogHost;

// The session states and the ways between them, as the pages ask for them.
class Shell {
public:
    virtual ~Shell() = default;
    // After a successful Session::login: the signed-in state is entered and announced.
    virtual void enterSignedIn() = 0;
    // Back to the signed-out state by one of the sign-out paths.
    virtual void signOut(SessionEvent path) = 0;
    // The user answered No to the "Logout" box's question and stays signed in.
    virtual void logoutDeclined() = 0;
    // Ends the program (after the older data was migrated).
    virtual void quit() = 0;
};

struct PageContext {
    users::Session& session;
    DialogHost& dialogs;
    platform::Services& services;
    platform::Http& http;
    const store::Places& places;
    Commands& commands;
    Shell& shell;
};

// Where a page's controls go: the widget that holds them, and where its top-left corner stands
// in the window (the tables give places in the window's coordinates).
struct PageArea {
    QWidget* widget;
    QPoint origin;
    // The size the table was drawn for; when the widget is larger, the page's controls take the
    // room as their flags say. Empty: the page places its controls itself.
    QSize design{};
};

class Page : public QObject {
    Q_OBJECT
public:
    Page(PageContext& context, PageArea area, std::span<const ControlSpec> controls);

    // The window's announcements. Sign-in: the user is signed in, the page shows what belongs
    // to them. Sign-out: nobody is signed in any more; the page forgets what it showed (a
    // half-typed entry is dropped, never saved). Categories: the custom categories were read
    // again. Logout declined: the user answered No to the "Logout" box.
    virtual void signedIn() {}
    virtual void signedOut(SessionEvent path) { (void)path; }
    virtual void categoriesChanged() {}
    virtual void logoutDeclined() {}

    const Form& form() const { return form_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    template <typename T> T* control(const char* name) const {
        return form_.get<T>(QString::fromUtf8(name));
    }
    QWidget* widget(const char* name) const { return form_.widget(QString::fromUtf8(name)); }
    QWidget* area() const { return area_.widget; }

    PageContext& context() const { return context_; }
    users::Session& session() const;
    DialogHost& dialogs() const;
    // Shows an operation's messages; when another program changed the signed-in user (the
    // operation wrote nothing), the session then ends the way a renaming ends it. True while
    // somebody is still signed in.
    bool report(const Outcome& outcome);

private:
    PageContext& context_;
    PageArea area_;
    std::span<const ControlSpec> table_;
    Form form_;
};

// A page of the work panel is known by its tab's caption and how it is made.
struct PageKind {
    const char* tab;
    std::unique_ptr<Page> (*make)(PageContext&, PageArea);
};

template <class P> constexpr PageKind pageKind() {
    return {P::kTab, [](PageContext& context, PageArea area) -> std::unique_ptr<Page> {
                return std::make_unique<P>(context, area);
            }};
}

} // namespace quorvel::app
