#pragma once
// Scripted dialogs and services for tests: answers are queued beforehand, and every message,
// question and dialog shown is recorded in order. A question or dialog with no queued answer is
// recorded as unexpected and answered with Cancel/No/nothing, so a test never blocks.

#include "platform/dialogs.hpp"
#include "platform/services.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::platform {

struct Shown {
    std::string kind; // "message", "yesno", "retrycancel", "open", "save", "folder", "pagesetup",
                      // "print", "importoptions", "databasekey"
    std::string text;
};

class ScriptedDialogs : public Dialogs {
public:
    // Queue answers, consumed in order by the dialogs of that kind.
    void answerYesNo(int answer) { yesNo_.push_back(answer); }
    void answerRetryCancel(int answer) { retryCancel_.push_back(answer); }
    void answerOpen(std::vector<std::string> files) { open_.push_back(std::move(files)); }
    void answerSave(std::optional<std::string> path) { save_.push_back(std::move(path)); }
    void answerFolder(std::optional<std::string> path) { folder_.push_back(std::move(path)); }
    void answerPageSetup(bool ok) { pageSetup_.push_back(ok); }
    void answerPrint(bool ok) { print_.push_back(ok); }
    void answerImportOptions(std::optional<ImportChoices> c) { importOptions_.push_back(c); }
    void answerDatabaseKey(std::optional<DatabaseKey> key) { databaseKey_.push_back(key); }

    // Runs whenever a dialog is shown, before it is answered: a test can make something happen
    // while the dialog is open (a sign-out, for example).
    std::function<void(const Shown&)> onShow;
    // How often closeAll() was called.
    int closedAll = 0;

    const std::vector<Shown>& shown() const { return shown_; }
    // Texts of the plain messages, in order.
    std::vector<std::string> messages() const;
    // Dialogs that came without a queued answer, and answers left unused.
    const std::vector<Shown>& unexpected() const { return unexpected_; }
    bool allAnswersUsed() const;
    void clear();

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
    bool pageSetup(Printer& printer) override;
    bool printDialog(Printer& printer) override;
    void closeAll() override { ++closedAll; }

    // The filters of the last open dialog.
    const std::vector<FileFilter>& lastFilters() const { return lastFilters_; }

private:
    std::deque<int> yesNo_, retryCancel_;
    std::deque<std::vector<std::string>> open_;
    std::deque<std::optional<std::string>> save_, folder_;
    std::deque<bool> pageSetup_, print_;
    std::deque<std::optional<ImportChoices>> importOptions_;
    std::deque<std::optional<DatabaseKey>> databaseKey_;
    std::vector<Shown> shown_, unexpected_;
    std::vector<FileFilter> lastFilters_;
};

// What the counting printers of a test did. A page is the list of blocks drawn on it that were
// not cleared; a released printer's last page counts when something is on it.
struct PrintLog {
    int printersMade = 0;
    int printersReleased = 0;
    int blocksDrawn = 0;
    int clears = 0;
    int newPages = 0;
    std::vector<std::vector<std::string>> pages;
};

// The choices a print dialog would leave on a printer.
struct PrinterSetup {
    int copies = 1;
    int firstPage = 1;
    int lastPage = Printer::kLastPossiblePage;
    int width = 80;  // characters per line
    int height = 10; // lines per page
};

// A printer that counts: its text printer draws one line per unit of height and never breaks a
// line, so a text of 40 lines on a setup 10 high is four pages.
class CountingPrinter : public Printer {
public:
    CountingPrinter(std::shared_ptr<PrintLog> log, PrinterSetup setup);
    ~CountingPrinter() override;

    int copies() const override { return setup_.copies; }
    int firstPage() const override { return setup_.firstPage; }
    int lastPage() const override { return setup_.lastPage; }
    int width() const override { return setup_.width; }
    int height() const override { return setup_.height; }
    void newPage() override;
    void clear(int x, int y, int width, int height) override;
    std::unique_ptr<TextPrinter> textPrinter(std::string_view text, int width) override;

    PrinterSetup& setup() { return setup_; }

private:
    friend class CountingTextPrinter;
    std::shared_ptr<PrintLog> log_;
    PrinterSetup setup_;
    std::vector<std::string> page_;
};

class ScriptedServices : public Services {
public:
    void openUrl(std::string_view url) override { opened.emplace_back(url); }
    void beep() override { ++beeps; }
    // A CountingPrinter with printerSetup, logging into printLog.
    std::unique_ptr<Printer> newPrinter() override;

    std::vector<std::string> opened;
    int beeps = 0;
    PrinterSetup printerSetup;
    std::shared_ptr<PrintLog> printLog = std::make_shared<PrintLog>();
};

// The answer a ScriptedHttp gives to a URL.
struct ScriptedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> chunks; // the body, chunk by chunk
    bool brokenOff = false;
    std::optional<HttpError> error; // no connection: error instead of an answer
};

// HTTP without a network: get() records the URL and starts a transfer; deliver() then raises
// the events of the running transfers (writing the files, or the memory, and keeping to the
// limits as the real client does; no timeout and no redirect). A URL with no response scripted
// is refused (error 1, "Connection refused").
class ScriptedHttp : public Http {
public:
    std::map<std::string, ScriptedResponse> responses;
    std::vector<std::string> requested;

    std::unique_ptr<HttpTransfer> start(const HttpRequest& request, Events events) override;
    // Runs every transfer started and not cancelled to its end; returns how many ran.
    int deliver();

    struct Pending;

private:
    std::vector<std::weak_ptr<Pending>> pending_;
};

} // namespace quorvel::platform
