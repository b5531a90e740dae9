#include "app/page.hpp"

#include "app/dialog_host.hpp"
#include "users/session.hpp"

namespace quorvel::app {

Page::Page(PageContext& context, PageArea area, std::span<const ControlSpec> controls)
    : context_(context), area_(area) {
    buildForm(form_, area.widget, area.origin, controls);
}

users::Session& Page::session() const {
    return context_.session;
}

DialogHost& Page::dialogs() const {
    return context_.dialogs;
}

bool Page::report(const Outcome& outcome) {
    // The messages first: what the user typed stays in view until they are acknowledged.
    context_.dialogs.show(outcome.messages);
    if (outcome.signOutRequested && context_.session.signedIn()) {
        context_.shell.signOut(SessionEvent::Rename);
    }
    return context_.session.signedIn();
}

} // namespace quorvel::app
