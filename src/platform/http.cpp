/*
 * Small HTTP helpers: finding a received header by name regardless of letter case, and putting a
 * scheme in front of a URL that lacks one.
 */
#include "platform/services.hpp"

#include <algorithm>
#include <cctype>

namespace quorvel::platform {

namespace {

// Header names are ASCII tokens: an ASCII comparison ignoring letter case is the HTTP rule.
bool sameHeaderName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string HttpResult::header(std::string_view name) const {
    // The first matching header wins; a missing header and an empty one both give an empty string.
    for (const auto& [key, value] : headers) {
        if (sameHeaderName(key, name)) {
            return value;
        }
    }
    return {};
}

std::string withScheme(std::string_view url) {
    const auto colon = url.find("://");
    const auto slash = url.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        return std::string(url);
    }
    return "http://" + std::string(url);
}

} // namespace quorvel::platform
