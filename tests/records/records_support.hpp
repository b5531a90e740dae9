#pragma once
// Shared fixture of the records tests: a fresh data folder, a user with a fixed key, and helpers
// that write and read the user's files directly.

#include "records/record_book.hpp"
#include "records/record_file.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "support/temp_dir.hpp"
#include "text/text.hpp"
#include "users/user.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::records::testing {

struct FaultGuard {
    explicit FaultGuard(store::FaultHook hook) { store::setFaultHook(std::move(hook)); }
    ~FaultGuard() { store::setFaultHook(nullptr); }
};

inline store::Key makeKey(unsigned char fill) {
    unsigned char bytes[store::Key::kSize];
    for (auto& b : bytes) {
        b = fill;
    }
    return store::Key::fromBytes(bytes);
}

inline const Labels kWebLabels{"Username:", "Password:", "Website Address:", "Notes:"};
inline const Labels kCardLabels{"Card Type:", "Card Number:", "Exp Date:", "Notes:"};

// An entry as lines of the record file: owner, category, value 1..3, title, value 4.
inline std::vector<std::string> entryLines(const std::string& owner, const std::string& category,
                                           const std::string& title,
                                           const std::string& value1 = "v1") {
    return {owner, category, value1, "secret", "www.example.org", title, "note"};
}

// An entry as the Records tab hands it over.
inline Entry makeEntry(const std::string& title, const std::string& category = "WebSites",
                       const Labels& labels = kWebLabels,
                       std::array<std::string, 4> values = {"user", "pw", "www.example.org",
                                                            "note"}) {
    return Entry{title, category, std::move(values), labels};
}

class RecordsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    store::Folder folder{dir.path()};
    Categories categories;
    std::unique_ptr<users::User> anna = userNamed("anna");
    RecordBook book{categories};

    std::unique_ptr<users::User> userNamed(const std::string& name, unsigned char keyFill = 7) {
        return std::make_unique<users::User>(name, folder, makeKey(keyFill));
    }
    const std::string& user() const { return anna->name(); }
    std::string recordName() const { return recordFileName(user()); }
    std::string indexName() const { return indexFileName(user()); }
    std::string encrypt(std::string_view plain) const { return anna->encrypt(plain); }

    // Writes the record file from plain lines (each enciphered) and the index as given.
    void writeFiles(const std::vector<std::vector<std::string>>& entries,
                    const std::vector<std::string>& index) {
        std::vector<std::string> lines;
        for (const auto& e : entries) {
            lines.insert(lines.end(), e.begin(), e.end());
        }
        ASSERT_FALSE(EncryptUserData(*anna, lines));
        dir.write(indexName(), text::joinLines(index));
    }

    void createEmptyFiles() {
        dir.write(recordName(), "");
        dir.write(indexName(), "");
    }

    Outcome add(const std::string& title, const std::string& category = "WebSites",
                const Labels& labels = kWebLabels) {
        return book.SavePassword(anna.get(), makeEntry(title, category, labels));
    }

    // The entry a selection of that title shows.
    const Entry& shown(std::string_view title) const {
        const auto at = book.select(title);
        EXPECT_TRUE(at) << title;
        return book.entries()[at.value_or(0)];
    }

    std::vector<std::string> indexLines() const { return store::readLines(dir / indexName()); }

    // The entries a fresh load finds, in file order.
    std::vector<Entry> entriesOnDisk() const {
        RecordBook fresh(categories);
        fresh.LoadPassword(anna.get());
        return {fresh.entries().begin(), fresh.entries().end()};
    }
    std::vector<std::string> titlesOnDisk() const {
        std::vector<std::string> titles;
        for (const auto& e : entriesOnDisk()) {
            titles.push_back(e.title);
        }
        return titles;
    }

    // Every file of the folder with its content.
    std::vector<std::pair<std::string, std::string>> snapshot() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            files.emplace_back(e.path().filename().string(),
                               dir.read(e.path().filename().string()));
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The index rows of entries with these labels, in order.
inline std::vector<std::string> labelRows(std::initializer_list<Labels> labels) {
    std::vector<std::string> rows;
    for (const auto& l : labels) {
        rows.insert(rows.end(), l.begin(), l.end());
    }
    return rows;
}

} // namespace quorvel::records::testing
