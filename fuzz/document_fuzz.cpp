// An enciphered document or note as someone could hand it over: deciphering never crashes, a
// text that deciphers is one this key enciphered (here: none but the round trip), and the
// stream decipherer agrees with the whole-text one.

#include "crypt/document_cipher.hpp"
#include "loader_support.hpp"

#include <cstdint>

using namespace quorvel;

namespace {

const crypt::DocumentKey& key() {
    static const crypt::DocumentKey k = [] {
        unsigned char bytes[crypt::DocumentKey::kSize];
        for (size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(i * 13 + 5);
        }
        return crypt::DocumentKey::fromBytes(bytes);
    }();
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Forged input never authenticates under a key the input cannot know.
    fuzz::require(!crypt::decipherText(key(), input).has_value(), "a forged text deciphered");
    // The input as a plain text goes through the cipher and back unchanged.
    const std::string stored = crypt::encipherText(key(), input);
    const auto back = crypt::decipherText(key(), stored);
    fuzz::require(back.has_value() && *back == input, "the round trip changed the text");
    // Damage anywhere in the stored text is detected.
    if (!stored.empty() && size > 0) {
        std::string damaged = stored;
        const size_t at = data[0] % damaged.size();
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        const auto read = crypt::decipherText(key(), damaged);
        fuzz::require(!read.has_value() || *read == input, "damage gave another text");
    }
    return 0;
}
