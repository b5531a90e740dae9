#pragma once
// Three users in one data folder, for the tests of changing, renaming and removing users: bob
// listed before anna, carl after her, each with the password "pw-" + name. anna has two entries,
// "Mail" (whose value 1 is her own name, which a rename must keep) and "Bank"; bob has "Shop";
// carl has none.

#include "records/record_book.hpp"
#include "users/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::test {

struct ThreeUsers {
    // A "WebSites" entry; its password is "pw-" + title.
    static records::Entry entry(const std::string& title, const std::string& value1) {
        records::Entry e;
        e.title = title;
        e.category = "WebSites";
        e.values = {value1, "pw-" + title, "www.example.org", "note " + title};
        e.labels = {"Username:", "Password:", "Website Address:", "Notes:"};
        return e;
    }

    // Makes the three users in folder (call it under ASSERT_NO_FATAL_FAILURE).
    static void make(const std::filesystem::path& folder) {
        users::Session s{store::Folder(folder)};
        ASSERT_TRUE(s.installation().LoadQuorvel().ok);
        for (const char* name : {"bob", "anna", "carl"}) {
            const std::string password = "pw-" + std::string(name);
            ASSERT_EQ(s.installation().createAccount(name, password, password).status,
                      users::CreateStatus::Created);
        }
        ASSERT_TRUE(s.login("anna", "pw-anna"));
        ASSERT_TRUE(s.records().SavePassword(s.user(), entry("Mail", "anna")).ok);
        ASSERT_TRUE(s.records().SavePassword(s.user(), entry("Bank", "a-1")).ok);
        ASSERT_TRUE(s.login("bob", "pw-bob"));
        ASSERT_TRUE(s.records().SavePassword(s.user(), entry("Shop", "bob")).ok);
    }

    // What anna and bob see of their entries: title "=" value 1.
    inline static const std::vector<std::string> annaSees{"Mail=anna", "Bank=a-1"};
    inline static const std::vector<std::string> bobSees{"Shop=bob"};
};

} // namespace quorvel::test
