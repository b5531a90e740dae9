#pragma once
// Shared helpers of the safety tests: a folder with a session, fault injection that is always
// lifted, and the files of a folder as bytes. Keys are derived with the tests' cheap limits
// (support/key_limits.hpp), as in every test program.

#include "records/record_file.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "support/temp_dir.hpp"
#include "users/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quorvel::test {

// Lifts every injected fault when it goes out of scope.
struct Faults {
    Faults() = default;
    ~Faults() {
        store::setFaultHook(nullptr);
        store::setFaultError(EIO);
        store::setWriteBudget(std::nullopt);
    }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
};

// Every regular file of a folder (name -> bytes).
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.is_regular_file()) {
            files[e.path().filename().string()] = *store::readFile(e.path());
        }
    }
    return files;
}

// A folder with a session whose user Ann (password "ann pw") is signed in.
class SignedIn : public ::testing::Test {
protected:
    SignedIn() : session(store::Folder(dir.path())) {}
    void SetUp() override {
        ASSERT_TRUE(session.installation().LoadQuorvel().ok);
        ASSERT_EQ(session.installation().createAccount("Ann", "ann pw", "ann pw").status,
                  users::CreateStatus::Created);
        ASSERT_TRUE(session.login("Ann", "ann pw"));
        ASSERT_TRUE(session.records().LoadPassword(session.user()).ok);
    }
    const users::User* user() const { return session.user(); }
    records::RecordBook& book() { return session.records(); }

    static records::Entry entry(std::string title, std::string category = "WebSites",
                                std::array<std::string, 4> values = {"user", "secret", "site",
                                                                     "note"}) {
        records::Entry e;
        e.title = std::move(title);
        e.category = std::move(category);
        e.values = std::move(values);
        e.labels = records::Categories().labelsFor(e.category);
        return e;
    }
    void add(const records::Entry& e) { ASSERT_TRUE(book().SavePassword(user(), e).ok) << e.title; }
    // The entries as a fresh load shows them.
    std::vector<records::Entry> reloaded() {
        records::Categories categories;
        records::RecordBook fresh(categories);
        fresh.LoadPassword(user());
        return {fresh.entries().begin(), fresh.entries().end()};
    }

    Faults faults;
    TempDir dir;
    users::Session session;
};

} // namespace quorvel::test
