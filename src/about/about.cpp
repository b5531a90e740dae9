#include "about/about.hpp"

#ifndef QUORVEL_COPYRIGHT
#define QUORVEL_COPYRIGHT "Copyright 2026 Plenwick. All rights reserved."
#endif
#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "1.0.0"
#endif

namespace quorvel::about {

std::string programVersion() {
    return QUORVEL_VERSION;
}

AboutTexts aboutTexts(const update::Site& site) {
    AboutTexts t;
    t.name = "Quorvel Pro";
    t.version = "Version " + programVersion();
    t.description = "Keep your important data safe with Quorvel.";
    t.credits = "Quorvel Pro " + programVersion() +
                "\n\nKeeps the web-site logins, bank accounts, credit cards, serial numbers and "
                "frequent-flyer accounts of everyone who shares this computer, each person's "
                "entries enciphered under their own password. It also enciphers documents and "
                "a private note, and prints your entries when you need them on paper.";
    t.copyright = QUORVEL_COPYRIGHT;
    t.homePageCaption = site.webSite;
    t.homePageUrl = site.webSite.empty() ? std::string() : update::webSiteUrl(site);
    return t;
}

// Bounds are strict: a release at x 0 or x equal to width counts as outside.
bool releasedInside(int x, int y, int width, int height) {
    return x > 0 && x < width && y > 0 && y < height;
}

// With no URL known, the caption itself is opened.
std::string linkTarget(std::string_view url, std::string_view caption) {
    return std::string(url.empty() ? caption : url);
}

int hideControl(std::vector<Placed>& controls, size_t index, int& windowHeight) {
    // An index out of range or a control already hidden returns 0 and changes nothing.
    if (index >= controls.size() || !controls[index].visible) {
        return 0;
    }
    // The gap is the distance to the next control's top, and 0 for the last control. Tops 10, 40,
    // 70 hiding index 1 give 30: the tops become 10, 10, 40 and the window shrinks by 30.
    const int d = index + 1 < controls.size() ? controls[index + 1].top - controls[index].top : 0;
    controls[index].visible = false;
    for (size_t i = index; i < controls.size(); ++i) {
        controls[i].top -= d;
    }
    windowHeight -= d;
    return d;
}

} // namespace quorvel::about
