#pragma once
// Shared by the fuzz targets of the file loaders: a scratch data folder (in memory where the
// system offers /dev/shm) emptied before each input, fast key derivation, and a check that
// aborts, so that a broken property is reported like a crash.

#include "store/cipher.hpp"
#include "store/files.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace quorvel::fuzz {

inline const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string templ = std::string(base) + "/quorvel-fuzz-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        // Inputs may ask for any cost; the fuzzer's own users derive cheaply.
        store::UserSecret::setLimitsForTests(1, 8192);
        std::atexit([] { std::filesystem::remove_all(scratch()); });
        return std::filesystem::path(templ);
    }();
    return folder;
}

// The scratch folder, emptied.
inline const std::filesystem::path& freshFolder() {
    const auto& folder = scratch();
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(e.path());
    }
    return folder;
}

inline void put(std::string_view name, std::string_view bytes) {
    std::ofstream out(scratch() / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string get(std::string_view name) {
    return store::readFile(scratch() / std::string(name)).value_or(std::string());
}

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// Splits an input at its first byte 0xFF: two files from one input.
inline std::pair<std::string_view, std::string_view> split(std::string_view input) {
    const size_t at = input.find('\xff');
    if (at == std::string_view::npos) {
        return {input, {}};
    }
    return {input.substr(0, at), input.substr(at + 1)};
}

} // namespace quorvel::fuzz
