#pragma once
// The Qt implementations of the platform interfaces.

#include "platform/dialogs.hpp"
#include "platform/services.hpp"

#include <QList>
#include <QPointer>
#include <QSslCertificate>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;
class QNetworkAccessManager;
class QPainter;
class QPrinter;

namespace quorvel::platform {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(std::string_view text) override;
    int askYesNo(std::string_view text) override;
    int askRetryCancel(std::string_view text) override;
    std::vector<std::string> openFiles(std::string_view title,
                                       const std::vector<FileFilter>& filters,
                                       bool multiple) override;
    std::optional<std::string> saveFile(std::string_view title, std::string_view prompt,
                                        std::string_view suggestedName) override;
    std::optional<std::string> chooseFolder(std::string_view title) override;
    std::optional<ImportChoices> importOptions(std::string_view title) override;
    std::optional<DatabaseKey> databaseKey(std::string_view file) override;
    // For a QtPrinter; any other printer is refused (false).
    bool pageSetup(Printer& printer) override;
    bool printDialog(Printer& printer) override;
    void closeAll() override;

private:
    // Runs a dialog modally, closable by closeAll().
    int exec(QDialog& dialog);

    QWidget* parent_;
    QList<QPointer<QDialog>> open_;
};

class QtServices : public Services {
public:
    void openUrl(std::string_view url) override;
    void beep() override;
    std::unique_ptr<Printer> newPrinter() override;
};

// A print job on a QPrinter (which it owns). Pages are kept until they are complete, so that a
// cleared page leaves nothing in the output (a PDF keeps whatever is painted on it); the job is
// sent, or the PDF written, when the printer is released or finish() is called.
class QtPrinter : public Printer {
public:
    QtPrinter();
    ~QtPrinter() override;
    QtPrinter(const QtPrinter&) = delete;
    QtPrinter& operator=(const QtPrinter&) = delete;

    // The printer the dialogs set up (or a test: output format and file name).
    QPrinter& printer() { return *printer_; }

    int copies() const override;
    int firstPage() const override;
    int lastPage() const override;
    int width() const override;
    int height() const override;
    void newPage() override;
    void clear(int x, int y, int width, int height) override;
    std::unique_ptr<TextPrinter> textPrinter(std::string_view text, int width) override;

    // Prints the last page and ends the job; false when the job could not be started (for
    // example a PDF file that cannot be written).
    bool finish();

private:
    friend class QtTextPrinter;
    // A block drawn on the current page: where it stands and how it paints itself.
    struct Block {
        int x, y, width, height;
        std::function<void(QPainter&)> paint;
    };
    bool begin();
    void paintPending();

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::vector<Block> pending_;
    bool started_ = false; // something was drawn or a page broken
    bool failed_ = false;
    bool finished_ = false;
};

class QtHttp : public Http {
public:
    QtHttp();
    ~QtHttp() override;
    std::unique_ptr<HttpTransfer> start(const HttpRequest& request, Events events) override;
    // Tests only: certificates trusted besides the system's (a test server's own).
    void trustForTests(const QList<QSslCertificate>& certificates);

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    QList<QSslCertificate> trust_;
};

} // namespace quorvel::platform
