// How long the window's event loop waits while the key derivation of a sign-in and of a password
// change runs (the production limits): a 5 ms timer ticks throughout, and the longest gap
// between two ticks is reported as max_gap_ms (the window stays responsive while it is under
// about 50 ms). The real Login button and the Users page's steps are driven offscreen.

#include "app/quorvel_window.hpp"
#include "platform/scripted.hpp"
#include "users/gui/users_page.hpp"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace quorvel;

namespace {

// One QApplication serves both benchmarks: the static is built on the first call. The offscreen
// platform is set before it is built, so no display is needed.
QApplication& application() {
    static int argc = 1;
    static char name[] = "event_loop_window_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// The longest wait between two ticks of a 5 ms timer while step runs, in milliseconds.
double longestGap(const std::function<void()>& step) {
    // Times are in nanoseconds; last starts at 0, the moment the clock starts.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    // A precise timer keeps the 5 ms interval close to exact, so a long gap shows blocking of the
    // loop rather than timer slack.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    // Ticks are only delivered when step lets the event loop run; if it blocks for 80 ms, the next
    // tick records a gap of about 80 ms.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    timer.start();
    step();
    // The gap from the last tick to the end of step also counts, so a step that never yields is
    // measured too: 30 ms with no tick gives 30 ms.
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    timer.stop();
    return static_cast<double>(longest) / 1e6;
}

struct Folders {
    std::filesystem::path root;
    store::Places places;
    Folders() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        root = templ;
        places = store::Places{root / "data", root / "prefs", root / "desktop", root / "trash",
                               root / "tmp"};
        // Only the desktop and temp folders are made here.
        for (const auto& p : {places.desktop, places.temp}) {
            std::filesystem::create_directories(p);
        }
    }
    ~Folders() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

template <typename T> T* find(app::Quorvel& window, const char* name) {
    return window.control<T>(QString::fromUtf8(name));
}

void BM_EventLoopGapDuringSignIn(benchmark::State& state) {
    application();
    Folders folders;
    platform::ScriptedDialogs dialogs;
    platform::ScriptedServices services;
    platform::ScriptedHttp http;
    app::Quorvel window(folders.places, dialogs, services, http);
    window.show();
    window.open();
    window.session().installation().createAccount("anna", "pw", "pw");
    window.loadUsers();
    double worst = 0;
    for (auto _ : state) {
        find<QComboBox>(window, "UserPopupMenu")->setCurrentIndex(2);
        find<QLineEdit>(window, "PassEditField")->setText(QStringLiteral("pw"));
        // Only the click is measured, while the tick timer runs.
        const double gap = longestGap([&] { find<QPushButton>(window, "LogPushButton")->click(); });
        if (!window.signedInShown()) {
            state.SkipWithError("sign-in failed");
            return;
        }
        worst = std::max(worst, gap);
        // With UseManualTime the reported time of an iteration is its longest gap in seconds, not
        // the wall time of the loop body.
        state.SetIterationTime(gap / 1000.0);
        state.PauseTiming();
        // Signing out again between iterations lets every iteration start from the signed-out
        // state.
        window.signOut(app::SessionEvent::LogoutBox);
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = worst;
    window.close();
}

void BM_EventLoopGapDuringPasswordChange(benchmark::State& state) {
    application();
    Folders folders;
    platform::ScriptedDialogs dialogs;
    platform::ScriptedServices services;
    platform::ScriptedHttp http;
    app::Quorvel window(folders.places, dialogs, services, http);
    window.show();
    window.open();
    window.session().installation().createAccount("anna", "pw0", "pw0");
    window.loadUsers();
    // Signs in through the session directly, not the Login button, because only the password
    // change is measured here.
    if (!window.session().login("anna", "pw0")) {
        state.SkipWithError("sign-in failed");
        return;
    }
    window.page<users::gui::UsersPage>().signedIn();
    auto* list = find<QListWidget>(window, "UserPassListBox");
    auto* password = find<QLineEdit>(window, "UserPassEditField");
    auto* confirm = find<QLineEdit>(window, "UserConfirmEditField");
    auto* done = find<QPushButton>(window, "DonePushButton");
    double worst = 0;
    int round = 0;
    for (auto _ : state) {
        // Each round changes pwN to pwN+1, so the current password is always known: round 0 goes
        // from pw0 (the password the account was made with) to pw1, round 1 from pw1 to pw2.
        const QString old = QStringLiteral("pw%1").arg(round);
        const QString next = QStringLiteral("pw%1").arg(round + 1);
        list->setCurrentRow(0);
        find<QPushButton>(window, "UserPushButton")->click();
        confirm->setText(old);
        // The confirmation with the old password, then the new one (a new key is derived).
        const double confirmGap = longestGap([&] { done->click(); });
        password->setText(next);
        confirm->setText(next);
        const double changeGap = longestGap([&] { done->click(); });
        // Checking the new password confirms that the second click really changed it.
        if (!window.session().checkPassword("anna", next.toStdString())) {
            state.SkipWithError("password change failed");
            return;
        }
        ++round;
        // An iteration counts as the worse of its two clicks.
        const double gap = std::max(confirmGap, changeGap);
        worst = std::max(worst, gap);
        state.SetIterationTime(gap / 1000.0);
    }
    state.counters["max_gap_ms"] = worst;
    window.close();
}

} // namespace

// A fixed, small number of iterations, because every sign-in and password change runs a full key
// derivation.
BENCHMARK(BM_EventLoopGapDuringSignIn)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventLoopGapDuringPasswordChange)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
