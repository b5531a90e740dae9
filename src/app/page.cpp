/*
 * Builds a page's controls from its table into its widget. When a design size is given, it places
 * them again on each resize of that widget, using the growth beyond the scaled design size.
 * report() sends an operation's messages and any sign-out request through the shared context.
 */
#include "app/page.hpp"

#include "app/dialog_host.hpp"
#include "users/session.hpp"

#include <QEvent>

namespace quorvel::app {

Page::Page(PageContext& context, PageArea area, std::span<const ControlSpec> controls)
    : context_(context), area_(area), table_(controls) {
    buildForm(form_, area.widget, area.origin, controls);
    if (area.design.isValid() && !area.design.isEmpty()) {
        area.widget->installEventFilter(this);
    }
}

bool Page::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_.widget && event->type() == QEvent::Resize && area_.design.isValid() &&
        !area_.design.isEmpty()) {
        placeForm(form_, area_.origin, table_, area_.widget->size() - scaled(area_.design));
    }
    return QObject::eventFilter(watched, event);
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
    // Signs out only while someone is signed in, so a request that comes when nobody is signed in
    // changes nothing.
    if (outcome.signOutRequested && context_.session.signedIn()) {
        context_.shell.signOut(SessionEvent::Rename);
    }
    return context_.session.signedIn();
}

} // namespace quorvel::app
