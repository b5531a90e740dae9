#pragma once
// The about box's texts, the link label's rules and the about box's rule for hiding a control.

#include "update/site.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::about {

// What the about box shows.
struct AboutTexts {
    std::string name;        // "Quorvel Pro"
    std::string version;     // the program's version
    std::string description; // "Keep your important data safe with Quorvel."
    std::string credits;
    std::string copyright;
    std::string homePageCaption; // the web address as shown
    std::string homePageUrl;     // "http://" + the web address; empty when there is none
};

// The texts for a web site (the build's, see update/site.hpp). An empty web address gives no
// link.
AboutTexts aboutTexts(const update::Site& site);

// The program's version, from the build.
std::string programVersion();

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Colours of a link label.
inline constexpr Rgb kLinkAtRest{0, 0, 255};
inline constexpr Rgb kLinkHovered{255, 0, 255};
inline constexpr Rgb kLinkPressed{255, 0, 0};
// The about box's home-page line before it opens.
inline constexpr Rgb kHomePageBeforeOpen{0, 0, 204};

// A release at (x, y) relative to a label of that size opens the link only strictly inside it.
bool releasedInside(int x, int y, int width, int height);

// The address a link label opens: its URL, or its caption when the URL is empty.
std::string linkTarget(std::string_view url, std::string_view caption);

// hideControl: hides control index of controls (in the window's order) and closes the gap: d
// is the top of the control after it minus its own top; the control and every control after
// it move up by d, and the window becomes d shorter. Nothing happens when the control is
// hidden already. Returns d.
struct Placed {
    int top;
    bool visible;
};
int hideControl(std::vector<Placed>& controls, size_t index, int& windowHeight);

} // namespace quorvel::about
