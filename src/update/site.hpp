#pragma once
// Where the maker's servers are: the update server (the start-up message file) and the web site
// (the disk image, the about box's address, the login page's link). Both are build
// configuration (QUORVEL_UPDATE_SERVER and QUORVEL_WEB_SITE in CMake) and can be overridden at
// run time by environment variables of the same names, so that tests can point them at a
// server on 127.0.0.1.

#include "store/places.hpp"

#include <string>

namespace quorvel::update {

struct Site {
    std::string updateServer; // host (and port), no scheme
    std::string webSite;      // host (and port), no scheme, as the about box shows it
};

inline constexpr std::string_view kUpdateServerVariable = "QUORVEL_UPDATE_SERVER";
inline constexpr std::string_view kWebSiteVariable = "QUORVEL_WEB_SITE";

// The build's values with the environment's overrides (an empty variable counts as unset).
Site siteFrom(const store::Environment& env);

} // namespace quorvel::update
