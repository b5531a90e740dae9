#pragma once
// Where the maker's servers are and what they publish: the update server (the start-up message
// file), the web site (the disk image and its signature, the about box's address, the login
// page's link), the image's file name and the maker's public key. All are build configuration
// (QUORVEL_UPDATE_SERVER, QUORVEL_WEB_SITE, QUORVEL_UPDATE_IMAGE and QUORVEL_UPDATE_PUBLIC_KEY
// in CMake); the two servers can be overridden at run time by environment variables of the
// same names, so that tests can point them at a server on 127.0.0.1.
//
// A server is configured as "https://host[:port]", "http://host[:port]" or "host[:port]"; only
// the second is asked over plain HTTP.

#include "store/places.hpp"

#include <string>
#include <string_view>

namespace quorvel::update {

// The image's name as the build configured it, and the maker's minisign public key (the base64
// line of its ".pub" file; empty: no image can be verified, so none is ever placed).
std::string builtImageFile();
std::string builtPublicKey();

struct Site {
    std::string updateServer; // host (and port), no scheme
    std::string webSite;      // host (and port), no scheme, as the about box shows it
    bool updateServerHttps = true;
    bool webSiteHttps = true;
    std::string imageFile = builtImageFile(); // on the web site and on the Desktop
    std::string publicKey = builtPublicKey(); // whose signature an image must carry
};

inline constexpr std::string_view kUpdateServerVariable = "QUORVEL_UPDATE_SERVER";
inline constexpr std::string_view kWebSiteVariable = "QUORVEL_WEB_SITE";

// The build's values with the environment's overrides (an empty variable counts as unset).
Site siteFrom(const store::Environment& env);

// A site whose servers are configured as given (see above), the rest as built.
Site siteAt(std::string_view updateServer, std::string_view webSite);

// "https://" or "http://" and the host.
std::string updateServerUrl(const Site& site);
std::string webSiteUrl(const Site& site);

} // namespace quorvel::update
