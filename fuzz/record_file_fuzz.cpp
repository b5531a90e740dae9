// A user's record file and category index as someone could hand them over. The input holds the
// record file, a byte 0xFF, then the index. When the first byte is odd, the record part is taken
// as plain lines and enciphered as the program writes them (so that entries of any shape and
// lines moved between them are reached), else as it stands.
//
// Properties: loading never crashes; adding an entry keeps every entry shown before exactly as
// it was and shows the new one last with its own values and labels; removing it gives the
// entries shown before; editing keeps the count.

#include "record_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto [record, index] = quorvel::fuzz::split(body);
    quorvel::fuzz::exerciseRecords(record, (data[0] & 1) != 0, index);
    return 0;
}
