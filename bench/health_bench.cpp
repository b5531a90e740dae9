// The password health report over 1,000 and 10,000 entries (goal: under a second for 10,000),
// on record files written with the program's own cipher and read back by the record book:
// a third common or keyboard passwords, a third generated ones, some reused, some empty. And the
// strength estimate of one password, as the meter makes it at every key press.

#include "health/health.hpp"
#include "records/record_book.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "text/text.hpp"
#include "users/user.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

const std::string kUser = "anna";

// Fixed key bytes, so that building the fixtures does not run a key derivation.
store::Key benchKey() {
    unsigned char bytes[store::Key::kSize];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 11 + 3);
    }
    return store::Key::fromBytes(bytes);
}

std::string password(int i, std::mt19937& random) {
    static const char* common[] = {"password", "letmein",   "qwerty123", "dragon",   "monkey2020",
                                   "iloveyou", "sunshine!", "P@ssw0rd",  "football", "123456789"};
    static const char alphabet[] =
        "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%&*";
    // Out of every 12 entries: 4 common passwords with a suffix from 0 to 49, 1 empty, 1 shared
    // string, and 6 random ones of 16 characters. For example, i = 17 gives 17 % 12 = 5, the
    // shared string.
    switch (i % 12) {
    case 0:
    case 1:
    case 2:
    case 3:
        return std::string(common[random() % 10]) + std::to_string(i % 50);
    case 4:
        return ""; // empty
    case 5:
        return "Shared-Work-Password-2026"; // reused everywhere
    default: {
        std::string s;
        for (int k = 0; k < 16; ++k) {
            // sizeof alphabet - 1 leaves out the terminating NUL.
            s += alphabet[random() % (sizeof alphabet - 1)];
        }
        return s;
    }
    }
}

class Fixture {
public:
    explicit Fixture(int entries) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-health-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        root_ = templ;
        user = std::make_unique<users::User>(kUser, store::Folder(root_), benchKey());
        // A fixed seed gives the same passwords on every run.
        std::mt19937 random(42);
        std::string record;
        std::vector<std::string> index;
        for (int i = 0; i < entries; ++i) {
            const std::string n = std::to_string(i);
            // Every tenth entry is a credit card and the rest are web sites; for each entry the
            // index gets the labels of its category.
            const char* category = i % 10 == 9 ? "Credit Cards" : "WebSites";
            for (const std::string& v :
                 {kUser, std::string(category), "user" + n, password(i, random),
                  "www.site" + n + ".org", "Title " + n, "note " + n}) {
                record += user->encrypt(v) + "\n";
            }
            for (const auto& l : records::findBuiltIn(category)->labels) {
                index.emplace_back(l);
            }
        }
        store::replaceAtomically(root_ / records::recordFileName(kUser), record);
        store::replaceAtomically(root_ / records::indexFileName(kUser), text::joinLines(index));
        // The book is loaded and deciphered once here, so BM_HealthReport times only checkHealth.
        book = std::make_unique<records::RecordBook>(categories);
        book->LoadPassword(user.get());
    }
    ~Fixture() {
        // Members are destroyed after the destructor body, so the book is released explicitly
        // while its files still exist, before the folder is removed.
        book.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    records::Categories categories;
    std::unique_ptr<users::User> user;
    std::unique_ptr<records::RecordBook> book;

private:
    std::filesystem::path root_;
};

// One fixture per entry count, built at first use and kept until exit, so repetitions and both
// Args do not write and load the files again.
Fixture& fixture(int entries) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[entries];
    if (!f) {
        f = std::make_unique<Fixture>(entries);
    }
    return *f;
}

void BM_HealthReport(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    size_t findings = 0;
    for (auto _ : state) {
        const health::HealthReport report = health::checkHealth(f.book->entries());
        findings = report.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    // The count the book actually loaded, so a reader can see that every written entry was read
    // back.
    state.counters["entries"] = static_cast<double>(f.book->entryCount());
    state.counters["findings"] = static_cast<double>(findings);
}

void BM_StrengthEstimate(benchmark::State& state) {
    // Arg 0 is a passphrase of words and Arg 1 a random mix of symbols and letters, so both kinds
    // of input are timed.
    const std::string typed = state.range(0) == 0 ? "correct horse battery" : "vX9#qT2!mLr8@wZ4pK";
    for (auto _ : state) {
        benchmark::DoNotOptimize(health::estimate(typed).score);
    }
}

} // namespace

// A two-second minimum time gives the 10,000-entry case enough iterations for a stable figure.
BENCHMARK(BM_HealthReport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StrengthEstimate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
