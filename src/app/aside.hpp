#pragma once
// Work that takes longer than an event-loop turn (key derivation above all) runs on a thread of
// its own while the event loop goes on: the window repaints and its timers tick. Meanwhile the
// cursor shows that the program is busy, the controls that would start the work again are
// disabled, and input from the user waits until the work is done, so that nothing else touches
// the object the work uses (the session is used from one thread at a time).
//
// The caller's flow stays straight: runAside() returns the work's result when it is done.

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

namespace quorvel::app {

// While some work runs aside; the auto-logout and other timers wait for it.
bool workingAside();

namespace detail {
// Runs work on its own thread and an event loop on this one until it is done.
void runAsideLoop(const std::function<void()>& work);
} // namespace detail

template <typename F>
auto runAside(std::initializer_list<QWidget*> starters, F&& work) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    std::vector<QPointer<QWidget>> disabled;
    for (QWidget* w : starters) {
        if (w != nullptr && w->isEnabled()) {
            w->setEnabled(false);
            disabled.emplace_back(w);
        }
    }
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    detail::runAsideLoop([&] {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
            } else {
                result.emplace(work());
            }
        } catch (...) {
            failure = std::current_exception();
        }
    });
    for (const auto& w : disabled) {
        if (w) {
            w->setEnabled(true);
        }
    }
    // A disabled control loses the focus to the next one: it comes back.
    if (focus && QApplication::focusWidget() != focus && focus->isEnabled() && focus->isVisible()) {
        focus->setFocus();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<R>) {
        return std::move(*result);
    }
}

} // namespace quorvel::app
