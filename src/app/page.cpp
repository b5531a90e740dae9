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

} // namespace quorvel::app
