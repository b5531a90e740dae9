/*
 * Manages update checks and downloads for a window. The start-up check fetches a message file and,
 * if the user agrees, opens the Download window. Downloads go into a fresh temporary folder: first
 * the image, then its signature, then a worker thread that checks the signature and places the
 * image on the desktop. Each step starts the next from its completion handler, and every end goes
 * through finish, or through Download_Error for a transfer error, both of which clear the folder.
 * stopDownload cancels transfers and waits for the worker, so a new download or the destructor
 * never overlaps an old one.
 */
#include "update/gui/updates.hpp"

#include "app/dialog_host.hpp"
#include "platform/dialogs.hpp"
#include "store/files.hpp"
#include "text/text.hpp"
#include "update/update_check.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace quorvel::update::gui {

namespace {

using K = app::Kind;

// The fixed controls of the Download window, placed by app::buildForm in unscaled units.
const app::ControlSpec kDownload[] = {
    {"StaticText5", K::Label, 20, 21, 216, 20, "Downloading New Update to Desktop:", 11,
     app::kBold},
    {"ResultStat", K::Label, 20, 63, 348, 16, "", 10},
};

// The progress bar counts in ints; large totals are scaled down to fit.
int barUnits(std::uint64_t value, std::uint64_t maximum) {
    // kLimit is 2^30. Values at or below it pass unchanged, with value clamped to it.
    constexpr std::uint64_t kLimit = 1u << 30;
    if (maximum <= kLimit) {
        return static_cast<int>(std::min(value, kLimit));
    }
    // A larger total is divided by (maximum / 2^30 + 1). For example, 3·2^30 is divided by 4 and
    // becomes 3·2^28, which fits an int.
    return static_cast<int>(value / (maximum / kLimit + 1));
}

} // namespace

Download::Download(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Download"));
    setWindowTitle(QStringLiteral("Download"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(app::scaled(QSize(385, 86)));
    app::buildForm(form_, this, QPoint(0, 0), kDownload);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setGeometry(app::scaled(QRect(20, 41, 348, 19)));
    bar_->setTextVisible(false);
    // This maximum lasts only until the first progress step replaces it.
    bar_->setMaximum(1000000);
    form_.add(bar_->objectName(), bar_);
    result_ = form_.get<QLabel>(QStringLiteral("ResultStat"));
    close_ = new QPushButton(tr("Close"), this);
    close_->setObjectName(QStringLiteral("CloseButton"));
    close_->setAccessibleName(tr("Close"));
    close_->setGeometry(288, 86, 80, 24);
    close_->hide();
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

// Grows the window to 120 pixels high, so the Close button placed at y 86 comes into view, and
// makes that button the default.
void Download::ended() {
    setFixedSize(385, 120);
    close_->show();
    close_->setDefault(true);
}

Updates::Updates(platform::Http& http, app::DialogHost& dialogs, store::Places places, Site site,
                 QWidget* window)
    : QObject(window), http_(http), dialogs_(dialogs), places_(std::move(places)),
      site_(std::move(site)), window_(window) {}

Updates::~Updates() {
    // No event of a transfer may reach a half-destroyed window.
    check_.reset();
    // stopDownload drops the image and signature transfers, then waits for the worker thread to
    // stop.
    stopDownload();
}

// True while any transfer runs or a verification thread exists.
bool Updates::busy() const {
    return (check_ && check_->running()) || (image_ && image_->running()) ||
           (signature_ && signature_->running()) || worker_ != nullptr;
}

// The check is kept in check_, so the destructor can drop it before the window goes.
void Updates::startUpCheck() {
    platform::Http::Events events;
    events.complete = [this](const platform::HttpResult& r) { HTTPSocket1_DownloadComplete(r); };
    events.error = [](const platform::HttpError&) {}; // a failed start-up check is silent
    check_ = http_.start({messageFileUrl(site_), {}, limits_.message, limits_.messageTimeoutMs},
                         std::move(events));
}

void Updates::HTTPSocket1_DownloadComplete(const platform::HttpResult& result) {
    // A message file longer than the limit, or one that took too long, is no message.
    if (result.stopped != platform::HttpStop::None) {
        return;
    }
    // Lines are appended to listBox1_, so lines from earlier completions stay there too.
    for (auto& line : text::splitLines(result.body)) {
        listBox1_.push_back(std::move(line));
    }
    // The lines read so far decide; the status code is not looked at.
    const auto question = updateQuestion(listBox1_);
    if (!question) {
        return;
    }
    // Only a Yes answer opens the Download window with a fresh download.
    if (dialogs_.askYesNo(*question) == platform::kYes) {
        showDownload(true);
    }
}

void Updates::AppleUpdate_Action() {
    showDownload(false);
}

// When the window already exists, it is brought forward; the download starts over only when
// restart is true. The menu action passes false, so it never interrupts a running download.
void Updates::showDownload(bool restart) {
    if (download_) {
        download_->raise();
        download_->activateWindow();
        if (restart) {
            StartDownload();
        }
        return;
    }
    // The window deletes itself when closed.
    download_ = new Download(window_);
    download_->setAttribute(Qt::WA_DeleteOnClose);
    download_->show();
    // Creating the window starts the download.
    StartDownload();
}

// Transfers are dropped before the folder they write into is removed.
void Updates::stopDownload() {
    image_.reset();
    signature_.reset();
    if (worker_ != nullptr) {
        // The check runs to its end (it reads the file once); its result is dropped.
        worker_->disconnect(this);
        // Disconnecting first keeps the finished handler from running, so the cursor must be
        // restored here instead. wait() blocks until placeImage returns.
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
        QGuiApplication::restoreOverrideCursor();
    }
    // The folder goes last, once nothing can still write to it or read from it.
    folder_.reset();
}

void Updates::StartDownload() {
    // A running download is closed first.
    stopDownload();
    message_.clear();
    if (download_) {
        download_->resultStat()->clear();
    }
    // A fresh folder of our own: nothing planted in the temporary folder is ever written.
    std::error_code ec;
    // A failed folder creation is reported as a file error carrying the system's message.
    folder_ = DownloadFolder::create(places_.temp, ec);
    if (!folder_) {
        const platform::HttpError error{platform::HttpError::kFileError, ec.message()};
        // The error is delivered from the event loop after StartDownload returns, the same way a
        // transfer's error arrives. With this as context, it is dropped if this object is
        // destroyed first.
        QTimer::singleShot(0, this, [this, error] { Download_Error(error); });
        return;
    }
    platform::Http::Events events;
    events.progress = [this](std::uint64_t received, std::uint64_t announced, std::string_view) {
        Download_ReceiveProgress(received, announced);
    };
    events.complete = [this](const platform::HttpResult& r) { Download_DownloadComplete(r); };
    events.error = [this](const platform::HttpError& e) { Download_Error(e); };
    // The image is streamed into the new folder, with its own size and time limits.
    image_ = http_.start({imageUrl(site_), folder_->image(), limits_.image, limits_.imageTimeoutMs},
                         std::move(events));
}

void Updates::Download_ReceiveProgress(std::uint64_t received, std::uint64_t announced) {
    const ProgressStep step = progressStep(received, announced);
    message_ = std::string(step.message);
    if (download_) {
        QProgressBar* bar = download_->progressBar();
        // Both bar values go through barUnits. value is scaled against the larger of value and
        // maximum, so a count past the announced size still fits.
        bar->setMaximum(barUnits(step.maximum, step.maximum));
        bar->setValue(barUnits(step.value, std::max(step.maximum, step.value)));
        bar->repaint();
        if (step.close) {
            download_->close();
        }
    }
    // An announced size below kSmallestImage ends the download as "no updates", and the image
    // transfer is dropped at once.
    if (announced < kSmallestImage) {
        // Not the image, whatever follows: nothing more is taken.
        image_.reset();
        finish(Outcome::NoUpdates);
    }
}

// Transfer stops map directly to outcomes; PastAnnounced counts as TooLarge. Only a complete
// transfer that judgeAnswer accepts goes on to the signature.
void Updates::Download_DownloadComplete(const platform::HttpResult& result) {
    switch (result.stopped) {
    case platform::HttpStop::TooLarge:
    case platform::HttpStop::PastAnnounced:
        finish(Outcome::TooLarge);
        return;
    case platform::HttpStop::WriteFailed:
        finish(Outcome::WriteFailed);
        return;
    case platform::HttpStop::TimedOut:
        finish(Outcome::TimedOut);
        return;
    case platform::HttpStop::None:
        break;
    }
    const Outcome outcome =
        judgeAnswer(result.status, result.received, result.announced, result.brokenOff);
    if (outcome != Outcome::Complete) {
        finish(outcome);
        return;
    }
    fetchSignature();
}

void Updates::fetchSignature() {
    platform::Http::Events events;
    events.complete = [this](const platform::HttpResult& r) { Signature_DownloadComplete(r); };
    events.error = [this](const platform::HttpError&) { finish(Outcome::NotVerified); };
    // The signature is fetched into memory with the message timeout, not the image timeout.
    signature_ = http_.start({signatureUrl(site_), {}, limits_.signature, limits_.messageTimeoutMs},
                             std::move(events));
}

// Any status outside 200–299, such as 404, or a broken-off body ends as NotVerified.
void Updates::Signature_DownloadComplete(const platform::HttpResult& result) {
    if (result.status < 200 || result.status >= 300 || result.brokenOff) {
        finish(Outcome::NotVerified);
        return;
    }
    verifyAndPlace(result.body);
}

void Updates::verifyAndPlace(std::string signature) {
    // Reading a large image for its signature, and copying it to another file system, take
    // longer than the window may wait.
    auto end = std::make_shared<DownloadEnd>(DownloadEnd{Outcome::NotVerified, std::nullopt});
    // The thread captures copies of every value it needs and touches no member of this object. end
    // is shared, so it outlives both the thread and the handler below.
    worker_ =
        QThread::create([end, image = folder_->image(), signature = std::move(signature),
                         key = site_.publicKey, desktop = places_.desktop, name = site_.imageFile] {
            *end = placeImage(image, signature, key, desktop, name);
        });
    // The handler runs on this object's thread. deleteLater is used because the thread is still
    // emitting finished.
    connect(worker_, &QThread::finished, this, [this, end] {
        worker_->deleteLater();
        worker_ = nullptr;
        QGuiApplication::restoreOverrideCursor();
        finish(end->outcome);
    });
    // The busy cursor stays until the finished handler or stopDownload restores it.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    worker_->start();
}

void Updates::finish(Outcome outcome) {
    folder_.reset(); // with whatever is left in it
    QString text;
    switch (outcome) {
    case Outcome::TooLarge:
        text = tr("The update is larger than it may be and was deleted.");
        break;
    case Outcome::WriteFailed:
        text = tr("The update could not be written to the temporary folder and was deleted.");
        break;
    case Outcome::TimedOut:
        text = tr("The download took too long and was stopped, please try again.");
        break;
    case Outcome::NotVerified:
        text = tr("The update could not be verified and was deleted.");
        break;
    // Outcomes without their own text here take outcomeMessage's text.
    default: {
        const std::string_view m = outcomeMessage(outcome);
        text = QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size()));
    }
    }
    // The text is kept in message_ and also shown as a message box. The window then offers its
    // Close button, and downloadEnded tells listeners the download is over.
    message_ = text.toStdString();
    dialogs_.message(message_);
    if (download_) {
        download_->ended();
    }
    emit downloadEnded();
}

// Unlike finish, no message box is shown: the error goes into the window's result line as
// kSocketError followed by the error code.
void Updates::Download_Error(const platform::HttpError& error) {
    // Nothing arrived: the folder goes with whatever was created in it.
    folder_.reset();
    if (download_) {
        download_->resultStat()->setText(
            QString::fromUtf8(kSocketError.data(), static_cast<qsizetype>(kSocketError.size())) +
            QString::number(error.code));
        download_->ended();
    }
    emit downloadEnded();
}

} // namespace quorvel::update::gui
