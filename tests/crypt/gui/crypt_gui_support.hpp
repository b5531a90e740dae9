#pragma once
// A window for the document and note pages (ann signs in with startSignedIn()).

#include "support/gui_fixture.hpp"
#include "users/session.hpp"

#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::test {

class CryptPageTest : public GuiTest {
protected:
    // Brings a page of the work panel to the front, as a click on its tab does.
    void showTab(const char* caption) {
        auto* tabs = window().workPanel()->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QString::fromUtf8(caption)) {
                window().workPanel()->setCurrentIndex(i);
            }
        }
        QApplication::processEvents();
    }
    // A document in the documents folder.
    std::filesystem::path doc(const std::string& name, std::string_view content) {
        root.write("docs/" + name, content);
        return root / "docs" / name;
    }
    static std::vector<std::string> namesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder)) {
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                names.push_back(e.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    template <typename Done> bool waitFor(Done done, int milliseconds = 20000) {
        for (int waited = 0; waited < milliseconds && !done(); waited += 2) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        return done();
    }
};

} // namespace quorvel::test
