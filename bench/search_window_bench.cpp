// The window's search line over 10,000 listed entries: the time from a keystroke in the line to
// the list showing only the matching rows (folded texts built on the first keystroke after a
// refill, then only scanned), measured on the real Records page offscreen.

#include "app/quorvel_window.hpp"
#include "platform/scripted.hpp"
#include "records/gui/records_extras.hpp"
#include "records/gui/records_tab.hpp"
#include "records/record_file.hpp"
#include "store/files.hpp"
#include "text/text.hpp"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace quorvel;

namespace {

// Qt needs argc and argv to stay valid for as long as the QApplication lives, so they are static
// like the application itself. The environment variable is set before the static is built on the
// first call, so that one application uses the offscreen platform. Later calls return the same
// object.
QApplication& application() {
    static int argc = 1;
    static char name[] = "search_window_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// The entries cycle through these eight names with i % 8. Most of them hold accented or special
// letters, so the search has to fold them before it compares.
const char* kNames[] = {"Élodie", "Søren", "Zoë", "Ana", "Bob", "ÇA", "Mariá", "Straße"};

// A real window, signed in, is given a user's files written directly. The Records tab is then told
// of the sign-in, and only the text changes in the search line are timed.
void BM_WindowSearchKeystroke(benchmark::State& state) {
    application();
    // mkdtemp replaces the XXXXXX in the buffer itself, so templ then names the folder it created.
    std::string templ = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        std::abort();
    }
    const std::filesystem::path root = templ;
    store::Places places{root / "data", root / "prefs", root / "desktop", root / "trash",
                         root / "tmp"};
    // Of the five places, only desktop and temp are created here.
    for (const auto& p : {places.desktop, places.temp}) {
        std::filesystem::create_directories(p);
    }
    platform::ScriptedDialogs dialogs;
    platform::ScriptedServices services;
    platform::ScriptedHttp http;
    {
        // The window lives in this inner block so that it is destroyed before the folder under it
        // is removed.
        app::Quorvel window(places, dialogs, services, http);
        window.show();
        window.open();
        auto& session = window.session();
        session.installation().createAccount("anna", "pw", "pw");
        if (!session.login("anna", "pw")) {
            state.SkipWithError("sign-in failed");
            return;
        }
        const users::User& user = *session.user();
        std::string record;
        std::vector<std::string> index;
        const int count = static_cast<int>(state.range(0));
        // Each entry adds seven enciphered lines: the user's name, the category, the four values
        // with the title between the address and the note, and four labels to the index. For
        // example, i = 12 gives "Bob", category 2 and title "Compte Bob 12".
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            const std::string name = kNames[i % 8];
            const auto& category = records::kBuiltInCategories[static_cast<size_t>(i % 5)];
            for (const std::string& v :
                 {std::string("anna"), std::string(category.name), name + ".user" + n, "pass-" + n,
                  "https://www.site" + n + ".example/" + name, "Compte " + name + " " + n,
                  "note " + n}) {
                record += user.encrypt(v) + "\n";
            }
            for (const auto& l : category.labels) {
                index.emplace_back(l);
            }
        }
        // The two files are written directly, without going through the record book, and
        // signedIn() then loads them into the tab.
        store::replaceAtomically(places.current / records::recordFileName("anna"), record);
        store::replaceAtomically(places.current / records::indexFileName("anna"),
                                 text::joinLines(index));
        auto& tab = window.page<records::gui::RecordsTab>();
        tab.signedIn();
        auto& extras = tab.extras();
        extras.openSearch();
        QLineEdit* line = extras.searchField();
        const std::string word = "élodie.user12";
        std::vector<QString> typed;
        // A prefix that ends on a UTF-8 lead byte is skipped, so each prefix ends on a whole
        // character. "élodie.user12" has 14 bytes and gives 13 prefixes.
        for (size_t i = 1; i <= word.size(); ++i) {
            if ((static_cast<unsigned char>(word[i - 1]) & 0xC0) != 0xC0) {
                typed.push_back(QString::fromStdString(word.substr(0, i)));
            }
        }
        line->setText(typed.front()); // the first keystroke folds the texts
        // The timed loop starts at the second prefix. Every 13th keystroke wraps back to the
        // one-letter prefix.
        size_t next = 1;
        for (auto _ : state) {
            line->setText(typed[next++ % typed.size()]);
        }
        // The search is closed and the user signed out before the window is closed and destroyed.
        extras.closeSearch();
        window.signOut(app::SessionEvent::LogoutBox);
        window.close();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace

BENCHMARK(BM_WindowSearchKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
