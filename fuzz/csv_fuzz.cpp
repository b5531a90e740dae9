// A CSV file to import: reading never crashes, and every table read is written and read back
// to the same rows (RFC 4180 quoting round-trips whatever the values hold).

#include "loader_support.hpp"
#include "records/csv.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto table = records::readCsv(content, &error);
    if (!table) {
        fuzz::require(!error.empty(), "a refused file without a reason");
        return 0;
    }
    fuzz::require(table->rows.size() == table->lines.size(), "rows and their lines differ");
    const auto again = records::readCsv(records::writeCsv(table->rows));
    fuzz::require(again.has_value(), "what was written cannot be read");
    // A row of one empty field is written as an empty quoted field: it reads back the same.
    fuzz::require(again->rows == table->rows, "the rows do not survive being written");
    return 0;
}
