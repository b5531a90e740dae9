// One-time codes: reading an otpauth:// URI and computing the code, as the Records page does
// every second, for the three hashes.

#include "totp/totp.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace quorvel;

namespace {

// The array is indexed by the DenseRange argument 0 to 2. The hash is SHA1 with 6 digits, then
// SHA256 and SHA512 with 8 digits, and the secret is longer for each.
const char* const kUris[] = {
    "otpauth://totp/Ex:anna?secret=JBFHX9CSUMMI2IFV&algorithm=SHA1&digits=6&period=30",
    "otpauth://totp/Ex:anna?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA"
    "&algorithm=SHA256&digits=8&period=30",
    "otpauth://totp/Ex:anna?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3T"
    "QOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA&algorithm=SHA512&digits=8&period=30",
};

// The URI is parsed once outside the loop, so only the code computation is timed. The time moves
// one second per iteration, so with period=30 the counter changes every 30 iterations.
void BM_TotpCode(benchmark::State& state) {
    const totp::ParsedTotp parsed = totp::parseTotpUri(kUris[state.range(0)]);
    if (!parsed.ok()) {
        state.SkipWithError(parsed.error.c_str());
        return;
    }
    std::time_t now = 1700000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(totp::totpCode(*parsed.params, now++));
    }
}

// Parses the URI again on every iteration, so the time includes parsing as well as the code.
void BM_TotpParseAndCode(benchmark::State& state) {
    std::time_t now = 1700000000;
    for (auto _ : state) {
        const totp::ParsedTotp parsed = totp::parseTotpUri(kUris[state.range(0)]);
        benchmark::DoNotOptimize(totp::totpCode(*parsed.params, now++));
    }
}

} // namespace

BENCHMARK(BM_TotpCode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TotpParseAndCode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
