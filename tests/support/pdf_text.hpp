#pragma once
// The text of a PDF as poppler's pdftotext reads it (pages end with a form feed).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::test {

inline std::string pdfText(const std::filesystem::path& pdf) {
    const std::string command = "pdftotext -enc UTF-8 '" + pdf.string() + "' -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        out.append(buffer, n);
    }
    return out;
}

} // namespace quorvel::test
