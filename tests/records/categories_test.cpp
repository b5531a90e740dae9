/*
 * Tests of categories, of the one-time migration from a shared record file, and of the web address
 * check. The migration tests write an encrypted shared file holding lines of several users and
 * call IndexData for one user. They check which entries move into that user's record and index
 * files, the message and quit request returned, and that the shared file is left as it was. The
 * category tests cover "._cate", read as a name and four labels per category with "Blank" in any
 * case as an empty label, the menus built from it, and adding and removing categories, where each
 * refusal leaves the file and the table unchanged.
 */
#include "records/categories.hpp"
#include "records/record_book.hpp"
#include "records/web_address.hpp"
#include "records_support.hpp"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::records;
using namespace quorvel::records::testing;

TEST_F(RecordsTest, MigrationMovesTheUsersEntriesOfTheSharedFileWithFourLabelsEach) {
    // Pets has two labels, with "blank" and "BLANK" read as empty; it is loaded before indexing so
    // its labels are known.
    dir.write(kCustomCategoryFile, "Pets\nName:\nblank\nVet:\nBLANK\n");
    categories.AddedCustomUpdate(folder);
    // The shared file: anna's entries among another user's lines (under another key).
    const auto bob = userNamed("bob", 3);
    std::string shared;
    // Encrypts each line under the given user's key and appends it, LF-ended, to the shared text.
    const auto put = [&](const users::User& u, const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
            shared += u.encrypt(l) + "\n";
        }
    };
    put(*anna, entryLines(user(), "WebSites", "Mail"));
    put(*bob, entryLines("bob", "WebSites", "Bob's"));
    // The owner name "ANNA" and the category "websites" differ from anna's only in case, and the
    // entry still moves.
    put(*anna, entryLines("ANNA", "websites", "Shop"));
    put(*anna, entryLines(user(), "Credit Cards", "Visa"));
    put(*anna, entryLines(user(), "Pets", "Rex"));
    // A category that is neither built in nor custom gets the website labels in the index.
    put(*anna, entryLines(user(), "Unheard of", "Misc"));
    dir.write(kSharedRecordFile, shared);
    // The user's own record file exists but is empty, and no index file has been written.
    dir.write(recordName(), "");

    Outcome out = book.IndexData(anna.get());
    EXPECT_EQ(out.messages, (Messages{std::string(record_text::kMigrated)}));
    EXPECT_TRUE(out.quitRequested);
    EXPECT_EQ(dir.read(kSharedRecordFile), shared); // only ever read
    // One row of four labels per moved entry, in shared-file order; bob's entry is left out.
    EXPECT_EQ(
        indexLines(),
        labelRows({kWebLabels, kWebLabels, kCardLabels, {"Name:", "", "Vet:", ""}, kWebLabels}));

    // The next sign-in loads them normally and migrates nothing more.
    out = book.IndexData(anna.get());
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(out.quitRequested);
    ASSERT_TRUE(book.LoadPassword(anna.get()).messages.empty());
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Mail", "Shop", "Visa", "Rex", "Misc"}));
    EXPECT_EQ(shown("Rex").labels, (Labels{"Name:", "", "Vet:", ""}));
    EXPECT_EQ(shown("Visa").labels, kCardLabels);

    // A user with no entries readable in the shared file gets an empty index and no message.
    RecordBook bobs(categories);
    const auto otherBob = userNamed("bob", 4);
    out = bobs.IndexData(otherBob.get());
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(out.quitRequested);
    EXPECT_TRUE(store::exists(dir / indexFileName("bob")));
    EXPECT_EQ(dir.read(indexFileName("bob")), "");
}

TEST_F(RecordsTest, MigrationWithOnlyAnotherUsersEntriesWritesAnEmptyIndexAndDoesNotQuit) {
    // The shared file of an earlier release holds one entry, of bob's: under anna's key it
    // reads as a damaged entry, which is not hers to move.
    const auto bob = userNamed("bob", 3);
    std::string shared;
    for (const auto& line : entryLines("bob", "WebSites", "Bob's")) {
        shared += bob->encrypt(line) + "\n";
    }
    dir.write(kSharedRecordFile, shared);
    const Outcome out = book.IndexData(anna.get());
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(out.quitRequested);
    EXPECT_TRUE(store::exists(dir / indexName()));
    EXPECT_EQ(dir.read(indexName()), "");
    // With nothing to move, no record file is created for anna; only the empty index is written.
    EXPECT_FALSE(store::exists(dir / recordName()));
    EXPECT_EQ(dir.read(kSharedRecordFile), shared);
}

TEST_F(RecordsTest, MigrationKeepsEntriesTheUsersOwnFileAlreadyHolds) {
    writeFiles({entryLines(user(), "Credit Cards", "Own")}, {});
    // Removing the index makes IndexData migrate again, while the record file keeps "Own".
    store::removeFile(dir / indexName());
    // The shared file is the record file of the empty name.
    ASSERT_FALSE(EncryptUserData(users::User("", folder, makeKey(7)),
                                 entryLines(user(), "WebSites", "Moved")));
    ASSERT_TRUE(book.IndexData(anna.get()).quitRequested);
    // The entry already in the user's file stays first, and the moved one follows.
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Own", "Moved"}));
    EXPECT_EQ(indexLines(), labelRows({kCardLabels, kWebLabels}));
}

TEST(Categories, MenusListBuiltInThenCustomNamesInFileOrder) {
    test::TempDir dir;
    store::Folder folder(dir.path());
    Categories cats;
    // With no "._cate" there are five built-in categories; popupMenu1 puts "All" ahead of them,
    // making six rows.
    cats.AddedCustomUpdate(folder); // no file: built-in rows only
    EXPECT_EQ(cats.catPopupMenu(),
              (std::vector<std::string>{"WebSites", "Bank Accounts", "Credit Cards",
                                        "Serial Numbers", "Frequent Flyers"}));
    EXPECT_EQ(cats.popupMenu1().front(), "All");
    EXPECT_EQ(cats.popupMenu1().size(), 6u);

    // Seven lines: the second category is cut short; it still shows, with blank labels.
    dir.write("._cate", "Pets\nName:\nBlank\nVet:\nBlank\nCars\nPlate:\n");
    cats.AddedCustomUpdate(folder);
    // Five built-in rows and two custom ones; in popupMenu1 "All" shifts each row by one, so Cars
    // is at 7.
    EXPECT_EQ(cats.catPopupMenu().size(), 7u);
    EXPECT_EQ(cats.catPopupMenu()[5], "Pets");
    EXPECT_EQ(cats.popupMenu1()[7], "Cars");
    // labelsFor ignores case; a name it does not know gets the website labels.
    EXPECT_EQ(cats.labelsFor("cars"), (Labels{"Plate:", "", "", ""}));
    EXPECT_EQ(cats.labelsFor("credit cards"), kCardLabels);
    EXPECT_EQ(cats.labelsFor("anything"), kWebLabels);
    EXPECT_EQ(cats.menuRowFor("PETS"), 5);
    // menuRowFor also ignores case, and "All" has no row in the category menu.
    EXPECT_FALSE(cats.menuRowFor("All"));

    // Adding to it completes the short category first; nothing already there is lost.
    EXPECT_TRUE(cats.addCategory(folder, "Boats", {"Hull:", "", "", ""}).messages.empty());
    // The three labels Cars lacked are written as "Blank" before Boats is appended, with its empty
    // labels also written as "Blank".
    EXPECT_EQ(store::readLines(dir / "._cate"),
              (std::vector<std::string>{"Pets", "Name:", "Blank", "Vet:", "Blank", "Cars",
                                        "Plate:", "Blank", "Blank", "Blank", "Boats",
                                        "Hull:", "Blank", "Blank", "Blank"}));
    EXPECT_EQ(cats.catPopupMenu().back(), "Boats");
}

TEST(Categories, CustomLabelsJoinTheLabelMenusOnceAndBlankNever) {
    test::TempDir dir;
    store::Folder folder(dir.path());
    dir.write("._cate", "Loans\nAccount No:\nBlank\nBranch:\nbLaNk\n"
                        "Boats\naccount no:\nPIN:\nBRANCH:\nBlank\n");
    Categories cats;
    // The four label menus, one per value position, before any custom labels join them.
    const auto fixed = cats.labelMenus();
    cats.AddedCustomUpdate(folder);
    cats.CustomAdded();
    // "account no:" matches the "Account No:" already offered once case is ignored, so menu 0 is
    // unchanged.
    EXPECT_EQ(cats.labelMenus()[0], fixed[0]); // "Account No:" was offered already
    EXPECT_EQ(cats.labelMenus()[1].back(), "PIN:");
    EXPECT_EQ(cats.labelMenus()[2].size(), fixed[2].size() + 1);
    // "Branch:" and "BRANCH:" join menu 2 once, under the spelling read first.
    EXPECT_EQ(cats.labelMenus()[2].back(), "Branch:");
    // Both categories leave the fourth label blank, so menu 3 gains nothing.
    EXPECT_EQ(cats.labelMenus()[3], fixed[3]);
    // Choosing again adds nothing more; the menus keep their rows when "._cate" loses them.
    cats.CustomAdded();
    dir.write("._cate", "");
    cats.AddedCustomUpdate(folder);
    cats.CustomAdded();
    EXPECT_EQ(cats.labelMenus()[2].size(), fixed[2].size() + 1);
    EXPECT_EQ(cats.labelMenus()[1].size(), fixed[1].size() + 1);
}

TEST(Categories, AddingAndRemovingRefuseWhatWouldBreakTheFile) {
    test::TempDir dir;
    store::Folder folder(dir.path());
    Categories cats;
    ASSERT_TRUE(cats.addCategory(folder, "Pets", {"Name:", "", "Vet:", ""}).ok);
    // Empty labels are saved as "Blank", five lines per category.
    EXPECT_EQ(store::readLines(dir / "._cate"),
              (std::vector<std::string>{"Pets", "Name:", "Blank", "Vet:", "Blank"}));
    EXPECT_EQ(cats.popupMenu1().back(), "Pets");

    struct Case {
        std::string name;
        Labels labels;
        std::string_view refusal;
    };
    // Refused are the empty name, "all", a built-in or existing custom name in any case, and an LF
    // or CR in the name or a label.
    for (const Case& c :
         {Case{"", {}, category_text::kNameEmpty}, Case{"all", {}, category_text::kNameAll},
          Case{"credit CARDS", {}, category_text::kNameTaken},
          Case{"PETS", {}, category_text::kNameTaken},
          Case{"Two\nlines", {}, category_text::kLineBreak},
          Case{"Fine", {"a", "b\r", "c", "d"}, category_text::kLineBreak}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cats.addCategory(folder, c.name, c.labels).messages,
                  (Messages{std::string(c.refusal)}));
    }
    // None of the refusals wrote anything: the file still holds Pets alone.
    EXPECT_EQ(store::readLines(dir / "._cate").size(), 5u);

    ASSERT_TRUE(cats.addCategory(folder, "Cars", {"Plate:", "", "", ""}).ok);
    // Removing refuses both a name not in the file and a built-in one with the same message.
    EXPECT_EQ(cats.removeCategory(folder, "Boats").messages,
              (Messages{std::string(category_text::kNotCustom)}));
    EXPECT_EQ(cats.removeCategory(folder, "WebSites").messages,
              (Messages{std::string(category_text::kNotCustom)}));
    // Removal ignores case: "pets" removes Pets and leaves Cars as the whole file.
    ASSERT_TRUE(cats.removeCategory(folder, "pets").ok);
    EXPECT_EQ(store::readLines(dir / "._cate"),
              (std::vector<std::string>{"Cars", "Plate:", "Blank", "Blank", "Blank"}));
    EXPECT_EQ(cats.catPopupMenu().back(), "Cars");

    // A failed write changes nothing, in the file or the table.
    FaultGuard guard(
        [](std::string_view step, const std::filesystem::path&) { return step == "write"; });
    EXPECT_EQ(cats.addCategory(folder, "Boats", {}).messages,
              (Messages{std::string(category_text::kSaveFailed)}));
    EXPECT_EQ(cats.catListBox().size(), 5u);
}

TEST(WebAddress, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* text;
        std::optional<std::string> opened;
    };
    for (const Case& c : {
             Case{"http://example.org/a?b=c", "http://example.org/a?b=c"},
             Case{"HTTPS://Example.org", "HTTPS://Example.org"},
             Case{"  https://example.org/x  ", "https://example.org/x"},
             Case{"www.example.org", "http://www.example.org"},
             Case{"example.co.uk:8080/login", "http://example.co.uk:8080/login"},
             Case{"192.168.1.1", "http://192.168.1.1"},
             Case{"", std::nullopt},
             Case{"http://", std::nullopt},
             Case{"https:///etc/passwd", std::nullopt},
             Case{"file:///etc/passwd", std::nullopt},
             Case{"/Applications/Calculator.app", std::nullopt},
             Case{"~/secret.txt", std::nullopt},
             Case{"javascript:alert(1)", std::nullopt},
             Case{"mailto:a@example.org", std::nullopt},
             Case{"localhost", std::nullopt},
             Case{"-oProxy=x.example.org", std::nullopt},
             Case{"www.example.org/a b", std::nullopt},
             Case{"example..org", std::nullopt},
             Case{"C:\\Windows\\calc.exe", std::nullopt},
             Case{"ftp://example.org", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(webAddressToOpen(c.text), c.opened);
    }
}
