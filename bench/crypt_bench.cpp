// Speed of document and note encryption: the Base64 codec against libsodium's, the stream
// cipher in memory, a 100 MB plain-text document enciphered and deciphered through files (as
// Encrypt and Decrypt do, fsync included), and a 20 MB rich-text document enciphered against
// the reader's own speed. scripts/crypt_vs_age.sh compares the command line with age and
// measures the peak memory of a 1 GB document.

#include "crypt/base64.hpp"
#include "crypt/document_cipher.hpp"
#include "crypt/documents.hpp"
#include "rtf/rtf_parser.hpp"
#include "store/files.hpp"
#include "store/secret.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Inside the program's namespace, so that crypt:: is ours and not the C library's crypt().
namespace quorvel {
namespace {

namespace fs = std::filesystem;

// n bytes from libsodium's random generator, used as input for the codecs and for the bare stream
// cipher.
std::string randomBytes(std::size_t n) {
    std::string s(n, '\0');
    randombytes_buf(s.data(), n);
    return s;
}

// Plain text of lines of words, like a long document.
std::string makeText(std::size_t size) {
    // Twelve words, the last of which ends in a newline, so the text falls into lines of varying
    // length.
    static constexpr std::string_view kWords[] = {"lorem ", "ipsum ",  "dolor ", "sit ",
                                                  "amet, ", "consec ", "tetur ", "adipis ",
                                                  "cing ",  "elit. ",  "Sed ",   "do\n"};
    std::string text;
    text.reserve(size + 16);
    std::uint32_t seed = 1;
    while (text.size() < size) {
        // A 32-bit linear congruential step; unsigned arithmetic wraps modulo 2^32, and the fixed
        // seed gives the same documents on every run.
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are shifted off before the modulo because the lowest bits of such a
        // generator repeat with much shorter periods.
        text += kWords[(seed >> 8) % std::size(kWords)];
    }
    // The last word can overshoot, so the text is cut to exactly size bytes.
    text.resize(size);
    return text;
}

std::string makeRichText(std::size_t size) {
    // A header with a font table and a colour table, so the reader has header groups to process
    // before the body.
    std::string doc = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times;}"
                      "{\\f1\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\n";
    const std::string text = makeText(size);
    // Each paragraph takes a 280-byte slice of the plain text starting 300 bytes further on, then
    // bold, italic, colour, a hex escape and a Unicode escape. The modulo keeps every start below
    // text.size() - 300, so each slice is a full 280 bytes. Whole paragraphs are appended until
    // size is reached, so the document ends a little larger.
    for (std::size_t at = 0; doc.size() < size; at += 300) {
        doc += "\\pard\\f1\\fs24 ";
        doc += text.substr(at % (text.size() - 300), 280);
        doc += "{\\b bold} {\\i\\cf1 caf\\'e9 \\u8364? }\\par\n";
    }
    doc += "}";
    return doc;
}

crypt::DocumentKey benchKey() {
    // Only the first byte is 7; aggregate initialisation sets all the others to zero.
    unsigned char bytes[crypt::DocumentKey::kSize] = {7};
    return crypt::DocumentKey::fromBytes(bytes);
}

// A folder named after the process id under TMPDIR (or /tmp), so two runs at the same time use
// different files; each file benchmark removes it when it ends.
fs::path benchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path folder = fs::path(tmp != nullptr ? tmp : "/tmp") /
                      ("quorvel-crypt-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void Base64Encode(benchmark::State& state) {
    // 16 MiB of input; the output buffer is sized once from base64Length, so only the encoding
    // itself falls inside the loop.
    const std::string bytes = randomBytes(16u << 20);
    std::string out(crypt::base64Length(bytes.size()), '\0');
    for (auto _ : state) {
        crypt::encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void SodiumBase64Encode(benchmark::State& state) {
    const std::string bytes = randomBytes(16u << 20);
    // The ORIGINAL variant is the standard alphabet with padding; sodium_base64_encoded_len also
    // counts the terminating NUL that sodium_bin2base64 writes.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    for (auto _ : state) {
        sodium_bin2base64(out.data(), out.size(),
                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Base64Decode(benchmark::State& state) {
    const std::string text = crypt::encodeBase64(randomBytes(16u << 20));
    // Sized to the Base64 text, which is about a third larger than the decoded bytes, so it always
    // has room.
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::size_t n = 0;
        benchmark::DoNotOptimize(
            crypt::decodeBase64(text, reinterpret_cast<unsigned char*>(out.data()), n));
    }
    // Throughput is counted in decoded bytes (16 MiB), not in Base64 text, so the decoders can be
    // compared with the encoders.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (16u << 20)));
}

void SodiumBase64Decode(benchmark::State& state) {
    const std::string text = crypt::encodeBase64(randomBytes(16u << 20));
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::size_t n = 0;
        benchmark::DoNotOptimize(sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()),
                                                   out.size(), text.data(), text.size(), nullptr,
                                                   &n, nullptr, sodium_base64_VARIANT_ORIGINAL));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (16u << 20)));
}

// The stream cipher alone (secretstream chunks, no Base64).
void SecretstreamOnly(benchmark::State& state) {
    store::ensureSodium(); // picks the fastest implementations
    const std::string plain = randomBytes(crypt::kChunkPlain);
    std::string out(plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
    crypto_secretstream_xchacha20poly1305_state st;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES] = {1};
    crypto_secretstream_xchacha20poly1305_init_push(&st, header, key);
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            // Each iteration pushes 256 chunks on the same state with tag 0, never a final tag, so
            // the stream goes on across iterations without a new header.
            crypto_secretstream_xchacha20poly1305_push(
                &st, reinterpret_cast<unsigned char*>(out.data()), nullptr,
                reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nullptr, 0, 0);
        }
    }
    // Only plain bytes are counted; the ABYTES added to each chunk are not.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 256 * plain.size()));
}

void EncipherInMemory(benchmark::State& state) {
    const auto key = benchKey();
    const std::string plain = makeText(64u << 20);
    for (auto _ : state) {
        std::size_t written = 0;
        // The sink only adds up the output size, so no output buffer or file enters the timing.
        crypt::Encipherer e(key, [&](std::string_view t) {
            written += t.size();
            return true;
        });
        e.update(plain);
        // finish() runs every iteration, so each one is a complete 64 MiB stream with its own
        // Encipherer.
        e.finish();
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void DecipherInMemory(benchmark::State& state) {
    const auto key = benchKey();
    // Enciphered once before the loop; each iteration deciphers it anew with a fresh Decipherer.
    const std::string stored = crypt::encipherText(key, makeText(64u << 20));
    for (auto _ : state) {
        std::size_t written = 0;
        crypt::Decipherer d(key, [&](std::string_view t) {
            written += t.size();
            return true;
        });
        d.update(stored);
        benchmark::DoNotOptimize(d.finish());
    }
    // Counted in plain bytes (64 MiB), the same unit as EncipherInMemory.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (64u << 20)));
}

// A 100 MB plain-text document: Encrypt (source kept) and Decrypt through files.
void EncryptDocument100MB(benchmark::State& state) {
    const auto key = benchKey();
    const fs::path folder = benchFolder();
    const fs::path source = folder / "doc.txt";
    // 100,000,000 bytes, a decimal 100 MB, unlike the MiB sizes of the in-memory benchmarks.
    store::replaceAtomically(source, makeText(100'000'000));
    for (auto _ : state) {
        // Each iteration writes a new output; the file named in r.output is deleted outside the
        // timing.
        const auto r = crypt::encipherDocument(key, source, "doc.txt", folder / "out", nullptr);
        state.PauseTiming();
        fs::remove(r.output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 100'000'000));
    fs::remove_all(folder);
}

void DecryptDocument100MB(benchmark::State& state) {
    const auto key = benchKey();
    const fs::path folder = benchFolder();
    const fs::path source = folder / "doc.txt";
    store::replaceAtomically(source, crypt::encipherText(key, makeText(100'000'000)));
    for (auto _ : state) {
        const auto r = crypt::decipherDocument(key, source, "doc.txt", folder / "out");
        state.PauseTiming();
        fs::remove(r.output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 100'000'000));
    fs::remove_all(folder);
}

// A 20 MB rich-text document: the reader alone, and the whole Encrypt of it.
void RtfReader20MB(benchmark::State& state) {
    // Slightly over 20,000,000 bytes, because makeRichText appends whole paragraphs; bytes
    // processed are taken from doc.size().
    const std::string doc = makeRichText(20'000'000);
    for (auto _ : state) {
        // Passing the result's size to DoNotOptimize keeps the conversion from being discarded.
        benchmark::DoNotOptimize(rtf::RtfToText(doc).size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void EncryptRichText20MB(benchmark::State& state) {
    const auto key = benchKey();
    const fs::path folder = benchFolder();
    const fs::path source = folder / "doc.rtf";
    const std::string doc = makeRichText(20'000'000);
    store::replaceAtomically(source, doc);
    for (auto _ : state) {
        // The same document as RtfReader20MB, so the difference between the two shows what
        // enciphering and file writing add to the reading.
        const auto r = crypt::encipherDocument(key, source, "doc.rtf", folder / "out", nullptr);
        state.PauseTiming();
        fs::remove(r.output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
    fs::remove_all(folder);
}

} // namespace
} // namespace quorvel

BENCHMARK(quorvel::Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(quorvel::SodiumBase64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(quorvel::Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(quorvel::SodiumBase64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(quorvel::SecretstreamOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(quorvel::EncipherInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(quorvel::DecipherInMemory)->Unit(benchmark::kMillisecond);
// The file benchmarks report wall-clock time, which includes waiting on fsync, and process CPU
// time, which includes every thread of the process.
BENCHMARK(quorvel::EncryptDocument100MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(quorvel::DecryptDocument100MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(quorvel::RtfReader20MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(quorvel::EncryptRichText20MB)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
