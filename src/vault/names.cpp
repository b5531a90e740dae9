#include "vault/names.hpp"

#include "store/secret.hpp"
#include "text/text.hpp"

#include <sodium.h>

#include <algorithm>

namespace quorvel::vault {

namespace {

// Longest user part of a file name: "._catIndex" + name must fit a 255-byte file name.
constexpr size_t kMaxUserPart = 245;

// The user's part of a data file's name. Looser than the rules for new names on purpose: the
// files of a user created under earlier rules are backed up and restored all the same.
bool isUserPart(std::string_view part) {
    if (part.empty() || part.size() > kMaxUserPart || part == "." || part == ".." ||
        !text::isValidUtf8(part)) {
        return false;
    }
    return std::none_of(part.begin(), part.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
    });
}

} // namespace

std::string recordFileName(std::string_view user) {
    return std::string(kRecordFilePrefix) + std::string(user);
}

std::string indexFileName(std::string_view user) {
    return std::string(kIndexFilePrefix) + std::string(user);
}

std::string digestName(std::string_view prefix, std::string_view name) {
    store::ensureSodium();
    unsigned char digest[12];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(name.data()),
                       name.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(prefix) + hex;
}

bool isDataFileName(std::string_view name) {
    if (name == kCodeFile || name == kUserFile || name == kCategoryFile ||
        name == kSharedRecordFile) {
        return true;
    }
    for (std::string_view prefix : {kRecordFilePrefix, kIndexFilePrefix}) {
        if (name.starts_with(prefix)) {
            return isUserPart(name.substr(prefix.size()));
        }
    }
    return false;
}

std::vector<std::string> namesStartingWith(const store::Folder& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.root(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace quorvel::vault
