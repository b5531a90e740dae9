/*
 * Runs the document page, where each list row holds a document's absolute path and encryptName_
 * holds that row's output name at the same index. Encrypt or Decrypt copies the rows into a Job
 * and hands them to runBatch on a worker thread. The worker posts progress and the final result
 * back to the event thread as queued calls tagged with the job's id. progress and finished ignore
 * any id that is not the current job's. stop() sets the cancel flag and joins before releasing the
 * Job, so no worker outlives the Job it reads. setRunning locks the controls during a run and
 * afterwards restores Remove's earlier state.
 */
#include "crypt/gui/docs_page.hpp"

#include "app/dialog_host.hpp"
#include "app/row_painter.hpp"
#include "platform/doc_types.hpp"
#include "store/places.hpp"
#include "text/text.hpp"
#include "users/session.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <chrono>
#include <filesystem>

namespace quorvel::crypt::gui {

namespace {

using K = app::Kind;
using namespace app;

// The constructor looks these rows up by name. Remove, Encrypt and Decrypt start disabled until
// the list has rows, and the progress label and Stop start hidden until a run.
const ControlSpec kEncryptDocs[] = {
    {"StaticText2", K::Label, 179, 55, 309, 20,
     "Click Add to encrypt text files or to decrypt Quorvel encrypted files:", 9, kBold},
    {"GroupBox4", K::GroupBox, 74, 53, 510, 309, "", 12, kGrowWidth | kGrowHeight},
    {"filesListBox", K::ListBox, 83, 76, 488, 275, "", 10, kGrowWidth | kGrowHeight},
    {"ChasingArrows1", K::BusyIndicator, 267, 258, 16, 16, "", 12, kHidden},
    {"PushButton1", K::PushButton, 117, 368, 69, 20, "Add", 12, kFollowBottom},
    {"PushButton3", K::PushButton, 482, 368, 69, 20, "Remove", 12, kDisabled | kFollowBottom},
    {"PushButton4", K::PushButton, 599, 161, 69, 20, "Encrypt", 12, kDisabled | kFollowRight},
    {"PushButton2", K::PushButton, 599, 244, 69, 20, "Decrypt", 12, kDisabled | kFollowRight},
    // During a run: how far it is, and a way to stop it.
    {"ProgressStaticText", K::Label, 192, 370, 284, 16, "", 10,
     kHidden | kCentered | kFollowBottom},
    {"StopPushButton", K::PushButton, 599, 300, 69, 20, "Stop", 12, kHidden | kFollowRight},
};

// Shows decimal megabytes with one decimal, so 1,234,567 bytes reads "1.2 MB".
QString megabytes(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

} // namespace

// Holds everything the worker reads: copies of the rows, the target and a key built from the user
// at start. The worker therefore never touches the list widget or the session.
struct DocsPage::Job {
    Job(const users::User& user, Direction d, std::uint64_t n) : key(user), direction(d), id(n) {}
    DocumentKey key;
    Direction direction;
    std::uint64_t id; // reports of a run that is gone find no run of their id
    std::vector<BatchItem> items;
    BatchTarget target;
    // The worker's runBatch reads this through a pointer, and Stop, stop() and the destructor set
    // it.
    std::atomic<bool> cancel{false};
    std::thread thread;
};

// Extended selection lets Remove take several rows at once.
DocsPage::DocsPage(PageContext& context, PageArea area) : Page(context, area, kEncryptDocs) {
    list_ = control<QListWidget>("filesListBox");
    busy_ = widget("ChasingArrows1");
    add_ = control<QPushButton>("PushButton1");
    remove_ = control<QPushButton>("PushButton3");
    encrypt_ = control<QPushButton>("PushButton4");
    decrypt_ = control<QPushButton>("PushButton2");
    stop_ = control<QPushButton>("StopPushButton");
    progress_ = control<QLabel>("ProgressStaticText");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setItemDelegate(new app::RowPainter(list_));
    connect(add_, &QPushButton::clicked, this, &DocsPage::PushButton1_Action);
    connect(remove_, &QPushButton::clicked, this, &DocsPage::PushButton3_Action);
    connect(encrypt_, &QPushButton::clicked, this, &DocsPage::PushButton4_Action);
    connect(decrypt_, &QPushButton::clicked, this, &DocsPage::PushButton2_Action);
    connect(stop_, &QPushButton::clicked, this, &DocsPage::StopPushButton_Action);
    connect(list_, &QListWidget::itemSelectionChanged, this, &DocsPage::filesListBox_Change);
}

// Joins any running worker, whose lambdas hold this, before the page goes away.
DocsPage::~DocsPage() {
    stop();
}

// Any earlier run is stopped and joined first, so the new user starts with an empty list.
void DocsPage::signedIn() {
    stop();
    clearList();
}

void DocsPage::signedOut(SessionEvent) {
    stop();
    clearList();
}

void DocsPage::clearList() {
    list_->clear();
    encryptName_.clear();
    setRunning(false);
    add_->setEnabled(true);
    removeEnabled_ = false;
    remove_->setEnabled(false);
    encrypt_->setEnabled(false);
    decrypt_->setEnabled(false);
}

// The indicator stays up while the file dialog is open, and AddTo hides it.
void DocsPage::PushButton1_Action() {
    busy_->show();
    AddTo();
}

// Only the first chosen path is added.
void DocsPage::AddTo() {
    // Every file first: enciphered documents keep their source's name, notes may have none.
    std::vector<platform::FileFilter> filters = platform::filtersFor(kAddTypes);
    filters.insert(filters.begin(), platform::allFilesFilter());
    const std::vector<std::string> chosen = dialogs().openFiles("", filters, false);
    busy_->hide();
    if (!chosen.empty()) {
        addFiles({chosen.front()});
    }
}

// A running batch reads a copy of the rows, so adding is refused silently until it ends.
void DocsPage::addFiles(const std::vector<std::string>& paths) {
    if (running()) {
        return;
    }
    for (const std::string& file : paths) {
        std::error_code ec;
        // Falls back to the path as given when it cannot be made absolute.
        std::filesystem::path path = std::filesystem::absolute(file, ec);
        if (ec) {
            path = file;
        }
        list_->addItem(QString::fromStdString(path.string()));
        encryptName_.push_back(QString::fromStdString(path.filename().string()));
        encrypt_->setEnabled(true);
        decrypt_->setEnabled(true);
    }
    // Compares every pair case-insensitively after the new rows are in, keeping the earlier row
    // and dropping the later one with a message. For example, "C:\A.txt" already listed and
    // "c:\a.txt" added leaves one row. j is not advanced after a removal because the next row
    // shifts into slot j, and the name at j goes too so encryptName_ stays in step.
    for (int i = 0; i < list_->count(); ++i) {
        for (int j = i + 1; j < list_->count();) {
            if (text::equalsIgnoreCase(list_->item(i)->text().toStdString(),
                                       list_->item(j)->text().toStdString())) {
                dialogs().message(crypt_text::kAlreadySelected);
                delete list_->takeItem(j);
                encryptName_.erase(encryptName_.begin() + j);
            } else {
                ++j;
            }
        }
    }
}

void DocsPage::PushButton3_Action() {
    // Walks from the bottom so removing a row never shifts rows still to be checked.
    for (int row = list_->count() - 1; row >= 0; --row) {
        if (list_->item(row)->isSelected()) {
            delete list_->takeItem(row);
            encryptName_.erase(encryptName_.begin() + row);
        }
    }
    // Remove stays enabled while rows remain, even with nothing selected.
    if (list_->count() == 0) {
        encrypt_->setEnabled(false);
        decrypt_->setEnabled(false);
        remove_->setEnabled(false);
    }
}

void DocsPage::filesListBox_Change() {
    // Only ever enables Remove; disabling is left to Remove emptying the list, clearList and runs.
    if (!list_->selectedItems().isEmpty() && !running()) {
        remove_->setEnabled(true);
    }
}

void DocsPage::PushButton4_Action() {
    start(Direction::Encipher);
}

void DocsPage::PushButton2_Action() {
    start(Direction::Decipher);
}

void DocsPage::StopPushButton_Action() {
    if (job_) {
        // Only raises the flag; the worker then winds up and finished reports what was done.
        // Disabling Stop prevents repeated presses.
        job_->cancel = true;
        stop_->setEnabled(false);
    }
}

void DocsPage::start(Direction direction) {
    // One run at a time.
    if (job_) {
        return;
    }
    const users::User* user = session().user();
    if (user == nullptr) {
        dialogs().message(kNotSignedIn);
        return;
    }
    // ++runs_ gives each run a new id, so reports from a stopped run never match a later one.
    job_ = std::make_unique<Job>(*user, direction, ++runs_);
    Job* job = job_.get();
    for (int row = 0; row < list_->count(); ++row) {
        // at() throws rather than reading past encryptName_ if it has fallen out of step with the
        // rows.
        job->items.push_back({list_->item(row)->text().toStdString(),
                              encryptName_.at(static_cast<std::size_t>(row)).toStdString()});
    }
    job->target = direction == Direction::Encipher ? encipherTarget(context().places)
                                                   : decipherTarget(context().places);
    setRunning(true);
    progress_->setText(QString());
    // The raw job pointer stays valid because job_ is reset only after this thread is joined, in
    // finished or stop().
    job->thread = std::thread([this, job] {
        using Clock = std::chrono::steady_clock;
        Clock::time_point shown{};
        // SIZE_MAX matches no file index, so the first report always goes through.
        std::size_t shownFile = SIZE_MAX;
        BatchResult result = runBatch(
            job->direction, job->key, job->items, job->target, &job->cancel,
            [&](const BatchProgress& p) {
                // A few updates a second are enough for the eye.
                const auto now = Clock::now();
                // Posts when the file changes or more than 100 ms have passed since the last post.
                // Many callbacks within one file and 100 ms produce a single label update.
                if (p.file != shownFile || now - shown > std::chrono::milliseconds(100)) {
                    shown = now;
                    shownFile = p.file;
                    QMetaObject::invokeMethod(
                        this, [this, id = job->id, p] { progress(id, p); }, Qt::QueuedConnection);
                }
            });
        // The result is moved into the queued call; mutable lets it be moved on again into
        // finished.
        QMetaObject::invokeMethod(
            this,
            [this, id = job->id, r = std::move(result)]() mutable { finished(id, std::move(r)); },
            Qt::QueuedConnection);
    });
}

void DocsPage::progress(std::uint64_t id, const BatchProgress& p) {
    if (!job_ || job_->id != id) {
        return;
    }
    // The file index is zero-based, so the first of 3 files reads "File 1 of 3".
    progress_->setText(QStringLiteral("File %1 of %2, %3 of %4")
                           .arg(p.file + 1)
                           .arg(p.files)
                           .arg(megabytes(p.bytesDone), megabytes(p.bytesTotal)));
}

void DocsPage::finished(std::uint64_t id, BatchResult result) {
    if (!job_ || job_->id != id) {
        return; // a run stopped by a sign-out
    }
    // This call is the worker's last act, so the join returns promptly.
    job_->thread.join();
    job_.reset();
    setRunning(false);
    dialogs().show(result.outcome.messages);
    if (result.cancelled) {
        // The rows worked on go; the others stay for another run.
        for (std::size_t i = 0; i < result.files.size() && list_->count() > 0; ++i) {
            delete list_->takeItem(0);
            encryptName_.erase(encryptName_.begin());
        }
        const bool rows = list_->count() > 0;
        encrypt_->setEnabled(rows);
        decrypt_->setEnabled(rows);
        return;
    }
    // Without a stop, every row goes, whatever each file's status; the messages shown above tell
    // which failed.
    list_->clear();
    encryptName_.clear();
    encrypt_->setEnabled(false);
    decrypt_->setEnabled(false);
}

void DocsPage::stop() {
    if (!job_) {
        return;
    }
    // Blocks the event thread until runBatch notices the flag.
    job_->cancel = true;
    if (job_->thread.joinable()) {
        job_->thread.join();
    }
    // Its queued reports find no run of theirs and do nothing.
    job_.reset();
    setRunning(false);
}

void DocsPage::setRunning(bool running) {
    busy_->setVisible(running);
    progress_->setVisible(running);
    stop_->setVisible(running);
    // Stop is re-enabled for each new run because its own handler disables it.
    stop_->setEnabled(running);
    add_->setEnabled(!running);
    list_->setEnabled(!running);
    // Remove keeps the state it had before the run.
    if (running) {
        removeEnabled_ = remove_->isEnabled();
        remove_->setEnabled(false);
        encrypt_->setEnabled(false);
        decrypt_->setEnabled(false);
    } else {
        remove_->setEnabled(removeEnabled_);
    }
}

} // namespace quorvel::crypt::gui
