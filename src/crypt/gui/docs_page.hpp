#pragma once
// The "Encrypt Doc's" page: batches of documents enciphered into "Quorvel Encrypted" on the
// desktop (their sources moved to the Trash) and deciphered onto the desktop.
//
// A run works off the event thread, on a key of its own taken from the signed-in user, so the
// window stays responsive; it shows the busy indicator and its progress (files and bytes) and
// can be stopped. A sign-out stops it and waits for it before the page forgets the list.

#include "app/page.hpp"
#include "crypt/documents.hpp"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace quorvel::crypt::gui {

class DocsPage : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Encrypt Doc's";
    // The kinds the Add dialog offers.
    static constexpr const char* kAddTypes = "text/richtext;text/plain;application/rtf";

    DocsPage(app::PageContext& context, app::PageArea area);
    ~DocsPage() override;

    void signedIn() override;
    void signedOut(app::SessionEvent path) override;

    // The handlers, named after their control and event.
    void PushButton1_Action(); // Add
    void PushButton3_Action(); // Remove
    void PushButton4_Action(); // Encrypt
    void PushButton2_Action(); // Decrypt
    void filesListBox_Change();
    void StopPushButton_Action();

    // Adds documents to the list, as Add does (a file listed already is refused with its
    // message). Files given to the program (its arguments, or handed over by a second start)
    // arrive here once someone has signed in.
    void addFiles(const std::vector<std::string>& paths);

    // The name each row's output takes, in step with the rows.
    const std::vector<QString>& encryptName() const { return encryptName_; }
    bool running() const { return job_ != nullptr; }

private:
    struct Job;

    void AddTo();
    void start(Direction direction);
    void progress(std::uint64_t id, const BatchProgress& p);
    void finished(std::uint64_t id, BatchResult result);
    // Stops a run and waits for it; its results are dropped.
    void stop();
    void clearList();
    void setRunning(bool running);

    QListWidget* list_;
    QWidget* busy_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* encrypt_;
    QPushButton* decrypt_;
    QPushButton* stop_;
    QLabel* progress_;
    std::vector<QString> encryptName_;
    std::unique_ptr<Job> job_;
    std::uint64_t runs_ = 0;
    bool removeEnabled_ = false;
};

} // namespace quorvel::crypt::gui
