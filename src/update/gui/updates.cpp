#include "update/gui/updates.hpp"

#include "app/dialog_host.hpp"
#include "platform/dialogs.hpp"
#include "store/files.hpp"
#include "update/update_check.hpp"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace quorvel::update::gui {

namespace {

using K = app::Kind;

const app::ControlSpec kDownload[] = {
    {"StaticText5", K::Label, 20, 21, 216, 20, "Downloading New Update to Desktop:", 11,
     app::kBold},
    {"ResultStat", K::Label, 20, 63, 348, 16, "", 10},
};

// The progress bar counts in ints; large totals are scaled down to fit.
int barUnits(std::uint64_t value, std::uint64_t maximum) {
    constexpr std::uint64_t kLimit = 1u << 30;
    if (maximum <= kLimit) {
        return static_cast<int>(std::min(value, kLimit));
    }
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
    bar_->setMaximum(1000000);
    form_.add(bar_->objectName(), bar_);
    result_ = form_.get<QLabel>(QStringLiteral("ResultStat"));
}

Updates::Updates(platform::Http& http, app::DialogHost& dialogs, store::Places places, Site site,
                 QWidget* window)
    : QObject(window), http_(http), dialogs_(dialogs), places_(std::move(places)),
      site_(std::move(site)), window_(window) {}

Updates::~Updates() {
    // No event of a transfer may reach a half-destroyed window.
    check_.reset();
    image_.reset();
}

bool Updates::busy() const {
    return (check_ && check_->running()) || (image_ && image_->running());
}

void Updates::startUpCheck() {
    (void)store::makeFolders(places_.temp);
    platform::Http::Events events;
    events.complete = [this](const platform::HttpResult& r) { HTTPSocket1_DownloadComplete(r); };
    events.error = [](const platform::HttpError&) {}; // a failed start-up check is silent
    check_ = http_.get(messageFileUrl(site_), places_.temp / std::string(kMessageFile),
                       std::move(events));
}

void Updates::HTTPSocket1_DownloadComplete(const platform::HttpResult& result) {
    for (auto& line : store::readLines(result.file)) {
        listBox1_.push_back(std::move(line));
    }
    // The lines read so far decide; the status code is not looked at.
    const auto question = updateQuestion(listBox1_);
    if (!question) {
        return;
    }
    if (dialogs_.askYesNo(*question) == platform::kYes) {
        showDownload(true);
    }
}

void Updates::AppleUpdate_Action() {
    showDownload(false);
}

void Updates::showDownload(bool restart) {
    if (download_) {
        download_->raise();
        download_->activateWindow();
        if (restart) {
            StartDownload();
        }
        return;
    }
    download_ = new Download(window_);
    download_->setAttribute(Qt::WA_DeleteOnClose);
    download_->show();
    // Creating the window starts the download.
    StartDownload();
}

void Updates::StartDownload() {
    const auto local = incompleteFile(places_.trash);
    (void)store::makeFolders(local.parent_path());
    message_.clear();
    if (download_) {
        download_->resultStat()->clear();
    }
    platform::Http::Events events;
    events.progress = [this](std::uint64_t received, std::uint64_t announced, std::string_view) {
        Download_ReceiveProgress(received, announced);
    };
    events.complete = [this](const platform::HttpResult& r) { Download_DownloadComplete(r); };
    events.error = [this](const platform::HttpError& e) { Download_Error(e); };
    // A running download is closed first.
    image_.reset();
    image_ = http_.get(imageUrl(site_), local, std::move(events));
}

void Updates::Download_ReceiveProgress(std::uint64_t received, std::uint64_t announced) {
    const ProgressStep step = progressStep(received, announced);
    message_ = std::string(step.message);
    if (download_) {
        QProgressBar* bar = download_->progressBar();
        bar->setMaximum(barUnits(step.maximum, step.maximum));
        bar->setValue(barUnits(step.value, std::max(step.maximum, step.value)));
        bar->repaint();
        if (step.close) {
            download_->close();
        }
    }
}

void Updates::Download_DownloadComplete(const platform::HttpResult& result) {
    const DownloadEnd end = finishDownload(result.file, places_.desktop, result.status,
                                           result.received, result.announced, result.brokenOff);
    message_ = end.message;
    dialogs_.message(message_);
    emit downloadEnded();
}

void Updates::Download_Error(const platform::HttpError& error) {
    // Nothing arrived: no empty "incomplete" stays behind (a folder of that name does).
    (void)store::removeFile(incompleteFile(places_.trash));
    if (download_) {
        download_->resultStat()->setText(
            QString::fromUtf8(kSocketError.data(), static_cast<qsizetype>(kSocketError.size())) +
            QString::number(error.code));
    }
    emit downloadEnded();
}

} // namespace quorvel::update::gui
