/*
 * Runs one fuzz input through a RecordBook and checks what it writes. The record file, either
 * enciphered line by line or written raw, and the category index go into the emptied scratch
 * folder for a user named "Fuzz". The book then loads them, adds an entry, removes it and edits
 * the first entry. After each write a new book reads the files back from disk. Any broken property
 * aborts through require, and sameEntries compares the leading entries of two lists.
 */
#pragma once
// What the record-file and category-index targets check (see record_file_fuzz.cpp).

#include "loader_support.hpp"
#include "records/record_book.hpp"
#include "text/text.hpp"
#include "users/user.hpp"

#include <cstdint>
#include <vector>

namespace quorvel::fuzz {

// True only when both lists hold at least n entries and their first n compare equal; with n of 0
// it is true for any two lists.
inline bool sameEntries(std::span<const records::Entry> a, std::span<const records::Entry> b,
                        size_t n) {
    if (a.size() < n || b.size() < n) {
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        if (!(a[k] == b[k])) {
            return false;
        }
    }
    return true;
}

inline void exerciseRecords(std::string_view record, bool encipher, std::string_view index) {
    const auto& folder = freshFolder();
    unsigned char keyBytes[store::Key::kSize];
    for (size_t i = 0; i < sizeof keyBytes; ++i) {
        keyBytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    // A fixed key, so the same input always deciphers the same way.
    const users::User user("Fuzz", store::Folder(folder), store::Key::fromBytes(keyBytes));
    if (encipher) {
        std::vector<std::string> lines = text::splitLines(record);
        if (records::EncryptUserData(user, lines)) {
            return;
        }
    } else {
        put("._pass.accFuzz", record);
    }
    put("._catIndexFuzz", index);

    records::Categories categories;
    records::RecordBook book(categories);
    book.LoadPassword(&user);
    // A copy taken before any write, since the later saves change the book's own entries.
    const std::vector<records::Entry> before(book.entries().begin(), book.entries().end());
    for (size_t k : book.filter("All")) {
        require(k < before.size(), "the filter lists an entry that does not exist");
    }

    records::Entry added;
    added.title = "fuzz added title";
    added.category = "Bank Accounts";
    added.values = {"v1", "v2\nsecond line", "", "v4"};
    added.labels = {"Account No:", "Password:", "Website Address:", "Points:"};
    // A refused save ends the input: the checks below hold only once the add was written.
    if (!book.SavePassword(&user, added).ok) {
        return;
    }
    // A new book reads the file back, so the checks see what was stored rather than the book's
    // memory.
    records::RecordBook fresh(categories);
    fresh.LoadPassword(&user);
    require(fresh.entryCount() == before.size() + 1, "an add changed the number of other entries");
    require(sameEntries(fresh.entries(), before, before.size()), "an add changed another entry");
    require(fresh.entries().back() == added, "the added entry reads back otherwise");

    // Removal and edit go by title, so they run only when exactly one entry has that title and no
    // other entry can be hit.
    if (book.findTitle(added.title, records::TitleMatch::Every).size() == 1) {
        require(book.RemovePassword(&user, added.title).ok, "the removal failed");
        records::RecordBook after(categories);
        after.LoadPassword(&user);
        require(after.entryCount() == before.size(), "a removal removed something else");
        require(sameEntries(after.entries(), before, before.size()),
                "a removal changed another entry");
    }
    if (!before.empty() &&
        book.findTitle(before[0].title, records::TitleMatch::Every).size() == 1) {
        records::EntryFields fields{"fuzz edited", {"e1", "e2", "e3", "e4"}};
        if (book.EditPass(&user, before[0].title, std::nullopt, fields).ok) {
            records::RecordBook after(categories);
            after.LoadPassword(&user);
            // The edited entry moves to the end, so the count is compared with the book as it
            // stands after the add and any removal.
            require(after.entryCount() == book.entryCount(), "an edit changed the count");
            require(after.entries().back().title == "fuzz edited", "the edit is not last");
        }
    }
}

} // namespace quorvel::fuzz
