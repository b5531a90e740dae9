/*
 * Builds the Site of the update server and web site from build-time defaults, optionally
 * overridden by environment variables. Each configured address is split into a host and a scheme
 * flag, and the URL prefix is rebuilt from the two.
 */
#include "update/site.hpp"

#ifndef QUORVEL_UPDATE_SERVER
#define QUORVEL_UPDATE_SERVER "https://198.51.100.24"
#endif
#ifndef QUORVEL_WEB_SITE
#define QUORVEL_WEB_SITE "https://www.plenwick.com"
#endif
#ifndef QUORVEL_UPDATE_IMAGE
#define QUORVEL_UPDATE_IMAGE "QuorvelProUnreg1_3.dmg"
#endif
#ifndef QUORVEL_UPDATE_PUBLIC_KEY
#define QUORVEL_UPDATE_PUBLIC_KEY ""
#endif

namespace quorvel::update {

namespace {

// Only the text's ASCII capitals are lowered, so prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// "https://host", "http://host" or "host" (https); a trailing slash is dropped.
void configure(std::string_view configured, std::string& host, bool& https) {
    https = true;
    if (startsWithIgnoringCase(configured, "https://")) {
        configured.remove_prefix(8);
    } else if (startsWithIgnoringCase(configured, "http://")) {
        configured.remove_prefix(7);
        https = false;
    }
    while (!configured.empty() && configured.back() == '/') {
        configured.remove_suffix(1);
    }
    host = std::string(configured);
}

} // namespace

std::string builtImageFile() {
    return QUORVEL_UPDATE_IMAGE;
}

std::string builtPublicKey() {
    return QUORVEL_UPDATE_PUBLIC_KEY;
}

Site siteAt(std::string_view updateServer, std::string_view webSite) {
    Site site;
    configure(updateServer, site.updateServer, site.updateServerHttps);
    configure(webSite, site.webSite, site.webSiteHttps);
    return site;
}

Site siteFrom(const store::Environment& env) {
    std::string updateServer = QUORVEL_UPDATE_SERVER;
    std::string webSite = QUORVEL_WEB_SITE;
    // An empty function object means no environment is consulted; a variable set to an empty value
    // keeps the build's value.
    if (env) {
        if (auto v = env(kUpdateServerVariable); v && !v->empty()) {
            updateServer = *v;
        }
        if (auto v = env(kWebSiteVariable); v && !v->empty()) {
            webSite = *v;
        }
    }
    return siteAt(updateServer, webSite);
}

std::string updateServerUrl(const Site& site) {
    return (site.updateServerHttps ? "https://" : "http://") + site.updateServer;
}

std::string webSiteUrl(const Site& site) {
    return (site.webSiteHttps ? "https://" : "http://") + site.webSite;
}

} // namespace quorvel::update
