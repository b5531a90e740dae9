// A backup archive as someone could hand it over: checking it never crashes, never writes, and
// what it accepts holds only data-file names, each file whole as its manifest says.

#include "backup/archive.hpp"
#include "backup/backup.hpp"
#include "loader_support.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const backup::Unpacked unpacked = backup::unpackArchive(bytes, backup::isDataFileName);
    if (!unpacked.ok) {
        fuzz::require(!unpacked.refusal.empty(), "a refused archive without a reason");
        return 0;
    }
    for (const auto& file : unpacked.files) {
        fuzz::require(backup::isDataFileName(file.name), "an accepted name is not a data file");
        fuzz::require(file.name.find('/') == std::string::npos, "an accepted name is a path");
        fuzz::require(backup::sha256Hex(file.content) == file.sha256,
                      "an accepted file differs from its digest");
    }
    return 0;
}
