// A category index "._catIndex" + name as someone could hand it over, beside a record file of
// three whole entries: rows short, beyond the last entry, with any line ends and bytes. Same
// properties as the record-file target.

#include "record_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view index(reinterpret_cast<const char*>(data), size);
    const std::string record = "Fuzz\nWebSites\nu1\np1\nw1\none\nn1\n"
                               "Fuzz\nCredit Cards\nVisa\n4111\n12/30\ntwo\nn2\n"
                               "Fuzz\nSerial Numbers\nu3\nS3\nOrg\nthree\n\n";
    quorvel::fuzz::exerciseRecords(record, true, index);
    return 0;
}
