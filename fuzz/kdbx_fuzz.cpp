// A KeePass database to import: reading never crashes, leaks or hangs; a refused database says
// why; one read whole has its entries. The seeds open with the password "fuzz" (AES-KDF, few
// rounds), so mutations reach the blocks, the inner header, gzip and the XML document only
// where the checksums were kept; the key file reader gets every input too.

#include "format/kdbx.hpp"
#include "loader_support.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = [] {
        // A mutated header may ask for any amount of work: keep each input fast.
        format::setKdfLimitsForFuzzing(20000, 1024, 4);
        return true;
    }();
    (void)limited;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    format::KdbxRead read = format::readKdbx(content, {"fuzz", std::nullopt});
    fuzz::require(read.database.has_value() || !read.error.empty(),
                  "a refused database without a reason");
    if (read.database) {
        for (const auto& entry : read.database->entries) {
            fuzz::require(entry.groupPath.size() < 100000, "an impossible group path");
        }
    }
    (void)format::keyFileKey(content);
    return 0;
}
