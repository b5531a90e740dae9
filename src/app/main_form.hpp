#pragma once
// The main window's own places and controls; each page keeps its controls' table in its own
// files.

#include "app/form.hpp"

#include <QRect>
#include <QSize>
#include <span>

namespace quorvel::app {

// The login panel and the work panel, in window coordinates.
inline constexpr QRect kLoginPanelPlace{12, 8, 675, 393};
inline constexpr QRect kWorkPanelPlace{13, 17, 673, 381};
// The content area at start and at least (both scaled with the font); a larger window gives its
// room to the pages' lists and text fields.
inline constexpr QSize kWindowSize{699, 430};

// Controls on the window itself, outside both panels.
std::span<const ControlSpec> windowControls();

} // namespace quorvel::app
