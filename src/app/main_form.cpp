/*
 * Keeps the table of controls placed on the window itself and hands it out as a span.
 */
#include "app/main_form.hpp"

namespace quorvel::app {

namespace {

using K = Kind;

// The Logout box starts disabled.
const ControlSpec kWindow[] = {
    {"nameStaticText", K::Label, 15, 414, 103, 12, "", 10},
    {"LogoutCheckBox", K::CheckBox, 332, 410, 58, 20, "Logout", 10, kBold | kDisabled},
    {"StaticText5", K::Label, 627, 409, 58, 19, "Plenwick", 9},
};

} // namespace

std::span<const ControlSpec> windowControls() {
    return kWindow;
}

} // namespace quorvel::app
