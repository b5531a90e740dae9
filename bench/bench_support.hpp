#pragma once
// What several benchmarks start from: a signed-in user's two files with a given number of
// entries, written once in a fresh temporary folder under a fixed key (no key derivation).

#include "records/record_book.hpp"
#include "store/files.hpp"
#include "text/text.hpp"
#include "users/user.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::bench {

inline const std::string kUser = "anna";

inline store::Key fixedKey() {
    unsigned char bytes[store::Key::kSize];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    return store::Key::fromBytes(bytes);
}

// The files of kUser with entries entries, spread over the five built-in categories and titled
// "Title N" in a shuffled order; removed with their folder.
class UserFiles {
public:
    explicit UserFiles(int entries) : entries_(entries) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        root_ = templ;
        user = std::make_unique<users::User>(kUser, store::Folder(root_), fixedKey());
        const char* names[] = {"WebSites", "Bank Accounts", "Credit Cards", "Serial Numbers",
                               "Frequent Flyers"};
        std::string record;
        std::vector<std::string> index;
        for (int i = 0; i < entries; ++i) {
            const std::string n = std::to_string(i);
            const char* category = names[i % 5];
            for (const std::string& v :
                 {kUser, std::string(category), "user" + n, "pass-" + n + "-x7!",
                  "www.site" + n + ".org", title((i * 7919) % entries), "note for entry " + n}) {
                record += user->encrypt(v) + "\n";
            }
            for (const auto& l : records::findBuiltIn(category)->labels) {
                index.emplace_back(l);
            }
        }
        recordContent_ = record;
        indexContent_ = text::joinLines(index);
        reset();
    }
    ~UserFiles() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    UserFiles(const UserFiles&) = delete;
    UserFiles& operator=(const UserFiles&) = delete;

    static std::string title(int i) { return "Title " + std::to_string(i); }
    int entries() const { return entries_; }

    // Writes the two files again as they were made.
    void reset() const {
        store::replaceAtomically(root_ / records::recordFileName(kUser), recordContent_);
        store::replaceAtomically(root_ / records::indexFileName(kUser), indexContent_);
    }

    std::unique_ptr<users::User> user;

private:
    int entries_;
    std::filesystem::path root_;
    std::string recordContent_;
    std::string indexContent_;
};

} // namespace quorvel::bench
