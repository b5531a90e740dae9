// Checking an update image's minisign signature: the pre-hashed mode (BLAKE2b-512 read in
// pieces) and the legacy mode (the mapped file in one Ed25519 check), on images of 64 MiB and
// 256 MiB that the benchmark writes and signs itself. Target: a 1 GiB image is checked in a few
// seconds, off the window's thread.

#include "update/minisign.hpp"

#include <sodium.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

std::string base64(const unsigned char* data, size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// An image of size bytes, its signature file's text and the key, as the maker would publish them.
struct Signed {
    fs::path folder;
    fs::path image;
    std::string signature;
    update::MinisignKey key;

    Signed(size_t size, bool legacy) {
        if (sodium_init() < 0) {
            std::abort();
        }
        std::string templ = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        folder = templ;
        image = folder / "image.dmg";
        std::vector<unsigned char> data(size);
        randombytes_buf(data.data(), data.size());
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));

        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(key.key.data(), sk);
        randombytes_buf(key.id.data(), key.id.size());
        unsigned char sig[2 + 8 + crypto_sign_BYTES];
        sig[0] = 'E';
        sig[1] = legacy ? 'd' : 'D';
        std::copy(key.id.begin(), key.id.end(), sig + 2);
        if (legacy) {
            crypto_sign_detached(sig + 10, nullptr, data.data(), data.size(), sk);
        } else {
            unsigned char digest[crypto_generichash_BYTES_MAX];
            crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
            crypto_sign_detached(sig + 10, nullptr, digest, sizeof digest, sk);
        }
        const std::string comment = "timestamp:0\tfile:image.dmg";
        std::vector<unsigned char> global(sig + 10, sig + 10 + crypto_sign_BYTES);
        global.insert(global.end(), comment.begin(), comment.end());
        unsigned char globalSig[crypto_sign_BYTES];
        crypto_sign_detached(globalSig, nullptr, global.data(), global.size(), sk);
        signature = "untrusted comment: bench\n" + base64(sig, sizeof sig) +
                    "\ntrusted comment: " + comment + "\n" + base64(globalSig, sizeof globalSig) +
                    "\n";
    }
    ~Signed() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void BM_CheckSignature(benchmark::State& state) {
    const bool legacy = state.range(0) != 0;
    const auto size = static_cast<size_t>(state.range(1)) << 20;
    const Signed s(size, legacy);
    for (auto _ : state) {
        if (update::checkSignature(s.image, s.signature, s.key) != update::SignatureCheck::Good) {
            state.SkipWithError("signature refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_CheckSignature)
    ->ArgNames({"legacy", "MiB"})
    ->Args({0, 64})
    ->Args({1, 64})
    ->Args({0, 256})
    ->Args({1, 256})
    ->Unit(benchmark::kMillisecond);

} // namespace
