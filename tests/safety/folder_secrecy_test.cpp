// What a copied data folder gives away without a password: no password, no value, no title, in
// any decoding of any file.

#include "safety_support.hpp"

#include "text/text.hpp"

using namespace quorvel;

namespace {

// Every way a text could stand in a file: as it is, and inside Base64 (whole lines, and the
// file as one text).
std::vector<std::string> decodings(const std::string& content) {
    // The raw content comes first, so plain secrets are found without any decoding.
    std::vector<std::string> out{content};
    std::string decoded;
    // Each line is tried as Base64 on its own; decoded is reused, and a copy is kept only when
    // decoding succeeds.
    for (const auto& line : text::splitLines(content)) {
        if (store::base64Decode(line, decoded)) {
            out.push_back(decoded);
        }
    }
    // The lines are joined without separators, so Base64 wrapped over several lines is also
    // decoded as a whole.
    std::string joined;
    for (const auto& line : text::splitLines(content)) {
        joined += line;
    }
    if (store::base64Decode(joined, decoded)) {
        out.push_back(decoded);
    }
    return out;
}

} // namespace

// Two accounts in a fresh folder each save three entries and then edit one of them, renaming it
// and replacing its values. Each login password, title and value, old and new, becomes a secret.
// Every file, in each of its decodings, is then searched for each secret regardless of case.
TEST(FolderSecrecy, APopulatedFolderHoldsNoPasswordValueOrTitle) {
    test::TempDir dir;
    users::Session session{store::Folder(dir.path())};
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    std::vector<std::string> secrets;
    for (const char* who : {"Annabel", "Bartholomew"}) {
        const std::string password = std::string("pass phrase of ") + who;
        secrets.push_back(password);
        ASSERT_EQ(session.installation().createAccount(who, password, password).status,
                  users::CreateStatus::Created);
        ASSERT_TRUE(session.login(who, password));
        auto& book = session.records();
        ASSERT_TRUE(book.LoadPassword(session.user()).ok);
        for (int k = 0; k < 3; ++k) {
            records::Entry e;
            e.title = std::string("Title number ") + std::to_string(k) + " of " + who;
            e.category = "Bank Accounts";
            e.values = {std::string("account ") + who + std::to_string(k),
                        std::string("hunter2 ") + who + std::to_string(k),
                        "https://bank.example/" + std::to_string(k),
                        "a note\nof two lines " + std::to_string(k)};
            // The labels come from a fresh Categories for the entry's category.
            e.labels = records::Categories().labelsFor(e.category);
            ASSERT_TRUE(book.SavePassword(session.user(), e).ok);
            secrets.push_back(e.title);
            for (const auto& v : e.values) {
                secrets.push_back(v);
            }
        }
        // The old title and values stay on the secret list, so text left behind by the edit is
        // also caught.
        ASSERT_TRUE(book.EditPass(session.user(), std::string("Title number 0 of ") + who,
                                  std::nullopt,
                                  {std::string("Edited title of ") + who,
                                   {"edited value one", "edited hunter3", "", "edited note"}})
                        .ok);
        for (const char* s : {"edited value one", "edited hunter3", "edited note"}) {
            secrets.push_back(s);
        }
        secrets.push_back(std::string("Edited title of ") + who);
    }
    const auto files = test::snapshot(dir.path());
    // At least six files must exist, so the search runs over a populated folder.
    ASSERT_GE(files.size(), 6u);
    for (const auto& [name, content] : files) {
        for (const auto& form : decodings(content)) {
            // Both sides are case-folded, so a secret stored in another letter case is still
            // found.
            const std::string folded = text::foldCase(form);
            for (const auto& secret : secrets) {
                EXPECT_EQ(folded.find(text::foldCase(secret)), std::string::npos)
                    << secret << " in " << name;
            }
        }
    }
}
