#pragma once
// The one host of the window's modal dialogs: the platform's message boxes and file dialogs,
// and the program's own dialogs (categories, preferences and the like). When the session ends
// while one is open (the auto-logout timer fires inside its event loop), closeAll() closes
// them first, so that no handler goes on as if the user had answered.

#include "platform/dialogs.hpp"

#include <QList>
#include <QPointer>

#include <functional>

class QDialog;

namespace quorvel::app {

class DialogHost : public platform::Dialogs {
public:
    explicit DialogHost(platform::Dialogs& platform) : platform_(platform) {}

    // The platform's boxes and file dialogs.
    // The core's texts are translated here, where a person reads them.
    void message(std::string_view text) override { platform_.message(shown(text)); }
    int askYesNo(std::string_view text) override { return platform_.askYesNo(shown(text)); }
    int askRetryCancel(std::string_view text) override {
        return platform_.askRetryCancel(shown(text));
    }
    std::vector<std::string> openFiles(std::string_view title,
                                       const std::vector<platform::FileFilter>& filters,
                                       bool multiple) override {
        return platform_.openFiles(title, filters, multiple);
    }
    std::optional<std::string> saveFile(std::string_view title, std::string_view prompt,
                                        std::string_view suggestedName) override {
        return platform_.saveFile(title, prompt, suggestedName);
    }
    std::optional<std::string> chooseFolder(std::string_view title) override {
        return platform_.chooseFolder(title);
    }
    std::optional<platform::ImportChoices> importOptions(std::string_view title) override {
        return platform_.importOptions(title);
    }
    std::optional<platform::DatabaseKey> databaseKey(std::string_view file) override {
        return platform_.databaseKey(file);
    }
    bool pageSetup(platform::Printer& printer) override { return platform_.pageSetup(printer); }
    bool printDialog(platform::Printer& printer) override { return platform_.printDialog(printer); }
    void closeAll() override;

    // Runs one of the program's dialogs modally and returns its result (QDialog::Accepted or
    // Rejected). Tests replace the runner to fill and confirm the dialog instead of exec().
    using Runner = std::function<void(QDialog&)>;
    int run(QDialog& dialog);
    void setRunner(Runner runner) { runner_ = std::move(runner); }

    // Messages of an operation, one box each.
    void show(const std::vector<std::string>& messages);

private:
    static std::string shown(std::string_view text);

    platform::Dialogs& platform_;
    Runner runner_;
    QList<QPointer<QDialog>> open_;
};

} // namespace quorvel::app
