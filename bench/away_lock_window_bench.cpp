// What the inactivity sign-out costs the event loop: every event of the program passes its
// filter, which only notes the time of key and pointer events. Delivers pointer moves and key
// presses to a widget with and without the filter installed (offscreen).

#include "app/away_lock.hpp"
#include "store/folder_lock.hpp"
#include "users/session.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace quorvel;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "away_lock_window_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the pointing device the synthetic events made would outlive it at exit.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Sends a batch of 1,000 pointer moves and 1,000 key presses; range(0) 1: with the filter.
void BM_EventDelivery(benchmark::State& state) {
    application();
    QWidget target;
    std::unique_ptr<users::Session> session;
    std::unique_ptr<app::AwayLock> lock;
    const auto folder = std::filesystem::temp_directory_path();
    if (state.range(0) == 1) {
        session = std::make_unique<users::Session>(store::Folder(folder));
        lock = std::make_unique<app::AwayLock>(
            *session, [] {}, nullptr);
        lock->setIdleMinutes(5);
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(i % 50, 3), QPointF(i % 50, 3),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &move);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&target, &key);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

} // namespace

BENCHMARK(BM_EventDelivery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);
