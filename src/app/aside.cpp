#include "app/aside.hpp"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace quorvel::app {

namespace {
int running = 0;
}

bool workingAside() {
    return running > 0;
}

namespace detail {

void runAsideLoop(const std::function<void()>& work) {
    ++running;
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    QEventLoop loop;
    std::thread thread([&] {
        work();
        // Queued: the loop quits from its own thread, also when it has not started yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread.join();
    QApplication::restoreOverrideCursor();
    --running;
}

} // namespace detail

} // namespace quorvel::app
