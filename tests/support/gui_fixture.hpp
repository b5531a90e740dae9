#pragma once
// A main window in fresh temporary folders, with scripted dialogs and services.

#include "app/quorvel_window.hpp"
#include "platform/scripted.hpp"
#include "support/temp_dir.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Qt's strings in the messages of failed expectations.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel::test {

class GuiTest : public ::testing::Test {
protected:
    GuiTest();
    ~GuiTest() override;

    // Builds the window and runs its opening steps.
    app::Quorvel& start();
    // Closes and drops the window, and starts a new one on the same folders.
    app::Quorvel& restart();

    app::Quorvel& window() { return *window_; }
    template <typename T> T* control(const char* name) {
        return window_->control<T>(QString::fromUtf8(name));
    }
    QWidget* widget(const char* name) { return window_->findControl(QString::fromUtf8(name)); }
    // Shown as the user would see it: the control and all its parents are visible.
    bool visible(const char* name) { return widget(name)->isVisibleTo(window_.get()); }
    bool enabled(const char* name) { return widget(name)->isEnabled(); }
    void click(const char* name);
    void type(const char* name, const QString& text);
    void choose(const char* name, int row);
    bool commandEnabled(const char* name);

    // Signs in through the login panel as a person does: chooses the row of "UserPopupMenu"
    // (the users start at row 2), types the password and presses the log-in button. True when
    // a user is signed in and the window shows it.
    bool signIn(int row, const QString& password);
    // The same for the user of that name; false when the popup does not list it.
    bool signIn(const QString& name, const QString& password);
    // Creates the users the folder lacks (all with password), through the core, and lists them
    // in the popup. The window must be running.
    void createUsers(const std::vector<std::string>& names, const std::string& password = "pw");
    // Starts the window unless it runs, creates name unless the folder has it, and signs in.
    void startSignedIn(const std::string& name = "ann", const std::string& password = "pw");

    void TearDown() override;

    TempDir root;
    store::Places places;
    platform::ScriptedDialogs dialogs;
    platform::ScriptedServices services;
    platform::ScriptedHttp http;
    std::unique_ptr<app::Quorvel> window_;
};

} // namespace quorvel::test
