#pragma once
// The update check of the window: the start-up request for the message file (the window's own
// HTTP client) and the download window `Download` with its progress bar (its own client).

#include "app/form.hpp"
#include "platform/services.hpp"
#include "store/places.hpp"
#include "update/site.hpp"
#include "update/update_check.hpp"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace quorvel::app {
class DialogHost;
}

namespace quorvel::update::gui {

// "Downloading New Update to Desktop:", the progress bar, and the socket error line; a "Close"
// button once the transfer has ended or failed.
class Download : public QDialog {
    Q_OBJECT
public:
    explicit Download(QWidget* parent);
    QProgressBar* progressBar() const { return bar_; }
    QLabel* resultStat() const { return result_; }
    QPushButton* closeButton() const { return close_; }
    // The transfer is over: the window gets its "Close" button.
    void ended();

private:
    app::Form form_;
    QProgressBar* bar_;
    QLabel* result_;
    QPushButton* close_;
};

class Updates : public QObject {
    Q_OBJECT
public:
    Updates(platform::Http& http, app::DialogHost& dialogs, store::Places places, Site site,
            QWidget* window);
    ~Updates() override;

    // The start-up request (when the preferences ask for it): the message file, read into
    // memory (a longer one than the limit counts as no message). Start-up goes on at once.
    void startUpCheck();
    // "Check for Updates..": shows the download window; a new one starts the download, an open
    // one is only brought forward.
    void AppleUpdate_Action();

    // The download window while it is open, else nullptr.
    Download* downloadWindow() const { return download_; }
    // The lines of the last message file (ListBox1).
    const std::vector<std::string>& messageLines() const { return listBox1_; }
    // A transfer of either kind, or the check of a downloaded image, is running.
    bool busy() const;

    // Tests only: smaller limits than the build's.
    void setLimitsForTests(const Limits& limits) { limits_ = limits; }

signals:
    // A download ended and its message was shown.
    void downloadEnded();

private:
    void HTTPSocket1_DownloadComplete(const platform::HttpResult& result);
    // Opens the download window (bringing an open one forward); restart starts a running
    // download over.
    void showDownload(bool restart);
    void StartDownload();
    void Download_ReceiveProgress(std::uint64_t received, std::uint64_t announced);
    void Download_DownloadComplete(const platform::HttpResult& result);
    void Download_Error(const platform::HttpError& error);
    // The image is whole: its signature is fetched, then both are checked off the event thread.
    void fetchSignature();
    void Signature_DownloadComplete(const platform::HttpResult& result);
    void verifyAndPlace(std::string signature);
    // Ends the download: the folder goes, the user is told.
    void finish(Outcome outcome);
    // Stops whatever a download is doing, raising nothing.
    void stopDownload();

    platform::Http& http_;
    app::DialogHost& dialogs_;
    store::Places places_;
    Site site_;
    QWidget* window_;
    std::unique_ptr<platform::HttpTransfer> check_; // the window's HTTPSocket1
    std::unique_ptr<platform::HttpTransfer> image_; // the download window's HTTPSocket1
    std::unique_ptr<platform::HttpTransfer> signature_;
    std::unique_ptr<DownloadFolder> folder_; // where the image is written
    QThread* worker_ = nullptr;              // checking and placing the image
    Limits limits_;
    std::vector<std::string> listBox1_;
    QPointer<Download> download_;
    std::string message_;
};

} // namespace quorvel::update::gui
