#include "update/site.hpp"

#ifndef QUORVEL_UPDATE_SERVER
#define QUORVEL_UPDATE_SERVER "198.51.100.24"
#endif
#ifndef QUORVEL_WEB_SITE
#define QUORVEL_WEB_SITE "www.plenwick.com"
#endif

namespace quorvel::update {

Site siteFrom(const store::Environment& env) {
    Site site{QUORVEL_UPDATE_SERVER, QUORVEL_WEB_SITE};
    if (env) {
        if (auto v = env(kUpdateServerVariable); v && !v->empty()) {
            site.updateServer = *v;
        }
        if (auto v = env(kWebSiteVariable); v && !v->empty()) {
            site.webSite = *v;
        }
    }
    return site;
}

} // namespace quorvel::update
