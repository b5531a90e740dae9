// The ".minisig" file the web site serves beside the update image: any content is refused or
// accepted without a crash, and accepted only when it names the maker's key and the image it
// was checked against is the one that key signed.

#include "loader_support.hpp"
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quorvel;

namespace {

struct Fixture {
    std::filesystem::path image;
    update::MinisignKey key;

    Fixture() {
        if (sodium_init() < 0) {
            std::abort();
        }
        image = fuzz::scratch() / "image";
        std::ofstream(image, std::ios::binary) << "Quorvel Pro update image\n";
        // A fixed key: the fuzzer cannot make its signatures, so nothing it writes is good.
        unsigned char seed[crypto_sign_SEEDBYTES] = {1, 2, 3};
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(key.key.data(), sk, seed);
        // The key id of the seeds, so that the fuzzer starts past the key check.
        key.id = {187, 32, 168, 31, 35, 156, 217, 74};
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    const std::string_view signature(reinterpret_cast<const char*>(data), size);
    const auto check = update::checkSignature(fixture.image, signature, fixture.key);
    fuzz::require(check != update::SignatureCheck::Good, "a forged signature was accepted");
    // The same text read as a public key never crashes either.
    (void)update::parseMinisignKey(signature);
    return 0;
}
