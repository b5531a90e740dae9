#include "records/record_book.hpp"
#include "records_support.hpp"
#include "vault/legacy.hpp"
#include "vault/names.hpp"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::records;
using namespace quorvel::records::testing;

namespace {

const Labels kOwnLabels{"Login:", "PIN:", "Branch:", "Memo:"};

} // namespace

TEST_F(RecordsTest, EntriesRoundTripWithMultiLineNotesEmptyValuesAndTheirOwnLabels) {
    createEmptyFiles();
    const Entry odd = makeEntry("Ünïcode title", "Mine", kOwnLabels,
                                {"", "pä ss\tword", "", "line 1\nline 2\r\nline 3"});
    ASSERT_TRUE(add("Mail").ok);
    ASSERT_TRUE(add("Visa", "Credit Cards", kCardLabels).ok);
    ASSERT_TRUE(book.SavePassword(anna.get(), odd).ok);

    // The entries after the adds equal what a fresh load reads.
    const auto onDisk = entriesOnDisk();
    EXPECT_EQ(onDisk, std::vector<Entry>(book.entries().begin(), book.entries().end()));
    ASSERT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk[2], odd);
    EXPECT_EQ(shown("ünïcode TITLE"), odd);
    EXPECT_EQ(shown("Visa").labels, kCardLabels);

    // Seven enciphered lines per entry, nothing in plain text; labels plain, four per entry.
    const std::string stored = dir.read(recordName());
    EXPECT_EQ(store::readLines(dir / recordName()).size(), 21u);
    EXPECT_EQ(stored.find("line 2"), std::string::npos);
    EXPECT_EQ(stored.find("Visa"), std::string::npos);
    EXPECT_EQ(indexLines(), labelRows({kWebLabels, kCardLabels, kOwnLabels}));
}

TEST_F(RecordsTest, DuplicateTitlesOfAnOldFileFollowEachOperationsRule) {
    // Two entries titled "Mail" (possible in files of earlier releases), "Bank" in between.
    writeFiles({entryLines(user(), "WebSites", "Mail", "earlier"),
                entryLines(user(), "Bank Accounts", "Bank"),
                entryLines(user(), "Credit Cards", "MAIL", "later")},
               labelRows({kWebLabels, kOwnLabels, kCardLabels}));
    ASSERT_TRUE(book.LoadPassword(anna.get()).ok);

    // Selection shows the later one, with its own labels.
    EXPECT_EQ(shown("mail").values[0], "later");
    EXPECT_EQ(shown("mail").labels, kCardLabels);
    EXPECT_EQ(book.findTitle("Mail", TitleMatch::Every), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(book.findTitle("Mail", TitleMatch::First), (std::vector<size_t>{0}));

    { // Remove takes the earlier.
        RecordBook other(categories);
        other.LoadPassword(anna.get());
        const auto before = snapshot();
        ASSERT_TRUE(other.RemovePassword(anna.get(), "Mail").ok);
        EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Bank", "MAIL"}));
        EXPECT_EQ(indexLines(), labelRows({kOwnLabels, kCardLabels}));
        EXPECT_EQ(other.entries()[*other.select("mail")].values[0], "later");
        // Put the files back for the edit below.
        for (const auto& [name, content] : before) {
            dir.write(name, content);
        }
    }

    // Edit replaces both by one entry, stored last, with the labels of the one shown.
    book.LoadPassword(anna.get());
    const EntryFields edited{"Mail", {"new user", "new pw", "", "new note"}};
    ASSERT_TRUE(book.EditPass(anna.get(), "mail", std::nullopt, edited).ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Bank", "Mail"}));
    EXPECT_EQ(indexLines(), labelRows({kOwnLabels, kCardLabels}));
    EXPECT_EQ(book.entries().back().category, "Credit Cards"); // kept: menu untouched
    EXPECT_EQ(shown("Mail").values[0], "new user");
    EXPECT_EQ(entriesOnDisk(), std::vector<Entry>(book.entries().begin(), book.entries().end()));
}

TEST_F(RecordsTest, EditingTheFirstOfThreeLeavesItLastWithItsLabelsLast) {
    dir.write(kCustomCategoryFile, "Gone\nA:\nB:\nC:\nD:\n");
    categories.AddedCustomUpdate(folder);
    writeFiles({entryLines(user(), "Gone", "One"), entryLines(user(), "WebSites", "Two"),
                entryLines(user(), "Credit Cards", "Three")},
               labelRows({kOwnLabels, kWebLabels, kCardLabels}));
    // The category was removed from "._cate" meanwhile.
    dir.write(kCustomCategoryFile, "");
    categories.AddedCustomUpdate(folder);
    ASSERT_TRUE(book.LoadPassword(anna.get()).ok);

    ASSERT_TRUE(book.EditPass(anna.get(), "One", std::nullopt, {"One", {"u", "p", "w", "n"}}).ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Two", "Three", "One"}));
    EXPECT_EQ(indexLines(), labelRows({kWebLabels, kCardLabels, kOwnLabels}));
    EXPECT_EQ(book.entries().back().category, "Gone"); // kept although no longer offered

    // A category chosen in the menu is stored; the labels stay.
    ASSERT_TRUE(book.EditPass(anna.get(), "two", std::string("Serial Numbers"),
                              {"Two", {"u", "p", "w", "n"}})
                    .ok);
    const auto fresh = entriesOnDisk();
    EXPECT_EQ(fresh.back().category, "Serial Numbers");
    EXPECT_EQ(fresh.back().labels, kWebLabels);
    EXPECT_EQ(fresh[1].title, "One");
    EXPECT_EQ(fresh[1].labels, kOwnLabels);
}

TEST_F(RecordsTest, TitleCheckCoversEveryEntryWhateverTheFilterShows) {
    createEmptyFiles();
    add("Netflix");
    add("Visa", "Credit Cards", kCardLabels);
    // The filter on "Credit Cards" hides "Netflix"; the title is still taken.
    EXPECT_EQ(book.filter("credit cards").size(), 1u);
    EXPECT_TRUE(book.titleTaken("NETFLIX"));
    EXPECT_TRUE(book.titleTaken(""));
    EXPECT_FALSE(book.titleTaken("Netflix 2"));
}

TEST_F(RecordsTest, FilterNarrowsByCategoryAndSortsByTitleIgnoringCase) {
    createEmptyFiles();
    for (const auto& [title, category] :
         std::vector<std::pair<std::string, std::string>>{{"beta", "WebSites"},
                                                          {"Alpha", "Credit Cards"},
                                                          {"alpha", "WebSites"},
                                                          {"Gamma", "Custom"},
                                                          {"ALPHA", "websites"}}) {
        ASSERT_TRUE(add(title, category).ok);
    }
    const auto titles = [&](const std::vector<size_t>& rows) {
        std::vector<std::string> t;
        for (const size_t r : rows) {
            t.push_back(book.entries()[r].title);
        }
        return t;
    };
    // Equal titles keep file order.
    EXPECT_EQ(titles(book.filter("All")),
              (std::vector<std::string>{"Alpha", "alpha", "ALPHA", "beta", "Gamma"}));
    EXPECT_EQ(titles(book.filter("WebSites")),
              (std::vector<std::string>{"alpha", "ALPHA", "beta"}));
    EXPECT_EQ(titles(book.filter("custom")), (std::vector<std::string>{"Gamma"}));
    EXPECT_TRUE(book.filter("Bank Accounts").empty());
}

TEST_F(RecordsTest, LoadShowsWhatCanBeShownAndTheNextWritesLoseNothing) {
    const auto other = userNamed("anna", 9);
    // A stray line under another key, two entries, a third cut short after its title, then a
    // torn line; an index holding only the first entry's labels.
    std::string record = other->encrypt("someone") + "\n";
    for (const auto& e :
         {entryLines(user(), "Credit Cards", "Visa"), entryLines(user(), "Nobody knows", "Odd")}) {
        for (const auto& v : e) {
            record += encrypt(v) + "\n";
        }
    }
    for (const auto& v : {user(), std::string("WebSites"), std::string("a"), std::string("b"),
                          std::string("c"), std::string("Short")}) {
        record += encrypt(v) + "\n";
    }
    record += encrypt("torn").substr(0, 10);
    dir.write(recordName(), record);
    dir.write(indexName(), text::joinLines(labelRows({kOwnLabels})) + "Extra");

    ASSERT_TRUE(book.LoadPassword(anna.get()).messages.empty());
    ASSERT_EQ(book.entryCount(), 3u);
    EXPECT_EQ(shown("Visa").labels, kOwnLabels);
    EXPECT_EQ(shown("Odd").labels, kWebLabels); // unknown category: "WebSites" labels
    EXPECT_EQ(shown("Short").values[3], "");

    // An add after it: the torn lines are cut, the short entry is filled up, the index
    // completed, and the new entry shows its own labels.
    ASSERT_TRUE(add("New", "Mine", kCardLabels).ok);
    RecordBook fresh(categories);
    fresh.LoadPassword(anna.get());
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Visa", "Odd", "Short", "New"}));
    EXPECT_EQ(fresh.entries().back().labels, kCardLabels);
    EXPECT_EQ(fresh.entries().front().labels, kOwnLabels);
    EXPECT_EQ(std::vector<Entry>(fresh.entries().begin(), fresh.entries().end()),
              std::vector<Entry>(book.entries().begin(), book.entries().end()));
    // The stray line is kept as stored.
    EXPECT_EQ(store::readLines(dir / recordName()).front(), record.substr(0, record.find('\n')));

    // A removal keeps everything else, the stray line included.
    ASSERT_TRUE(fresh.RemovePassword(anna.get(), "odd").ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Visa", "Short", "New"}));
    EXPECT_EQ(store::readLines(dir / recordName()).size(), 1u + 21u);
    EXPECT_EQ(indexLines(), labelRows({kOwnLabels, kWebLabels, kCardLabels}));
}

TEST_F(RecordsTest, IndexRowsBeyondTheLastEntryAreIgnoredAndDroppedAtTheNextWrite) {
    writeFiles({entryLines(user(), "WebSites", "One")}, labelRows({kOwnLabels, kCardLabels}));
    ASSERT_TRUE(book.LoadPassword(anna.get()).ok);
    ASSERT_EQ(book.entryCount(), 1u);
    EXPECT_EQ(book.entries()[0].labels, kOwnLabels);
    ASSERT_TRUE(add("Two", "WebSites", kWebLabels).ok);
    EXPECT_EQ(indexLines(), labelRows({kOwnLabels, kWebLabels}));
}

TEST_F(RecordsTest, AnAddThatFailsHalfWayLeavesBothFilesAsBefore) {
    createEmptyFiles();
    ASSERT_TRUE(add("Existing").ok);
    struct Case {
        const char* step;
        bool indexFile;
        std::string_view message;
    };
    for (const Case& c : {Case{"open", false, record_text::kSaveProblem},
                          Case{"write", false, record_text::kSaveProblem},
                          Case{"fsync", false, record_text::kSaveProblem},
                          Case{"open", true, record_text::kInvalidPath},
                          Case{"write", true, record_text::kInvalidPath},
                          Case{"fsync", true, record_text::kInvalidPath}}) {
        SCOPED_TRACE(std::string(c.step) + (c.indexFile ? " index" : " record"));
        const auto before = snapshot();
        const std::string target = c.indexFile ? indexName() : recordName();
        Outcome out;
        {
            FaultGuard guard([&](std::string_view step, const std::filesystem::path& p) {
                return step == c.step && p.filename() == target;
            });
            out = add("New");
        }
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.messages, (Messages{std::string(c.message)}));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(book.entryCount(), 1u);
    }
    // A refused choice stores nothing either.
    const auto before = snapshot();
    EXPECT_EQ(add("New", "").messages, (Messages{std::string(record_text::kSaveChoiceProblem)}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RecordsTest, AKilledEditOrRemovalShowsTheOldOrTheNewStateNeverAMix) {
    writeFiles({entryLines(user(), "WebSites", "One"), entryLines(user(), "Credit Cards", "Two")},
               labelRows({kWebLabels, kCardLabels}));
    book.LoadPassword(anna.get());
    const auto oldState = snapshot();

    // The failure points of a removal stand for a kill there: before the journal commits the
    // old state stays, after it the next load completes the new one.
    struct Case {
        const char* step;
        std::string file; // path the fault applies to
        bool expectNew;
    };
    const std::string stagedRecord = vault::digestName(vault::kStagePrefix, recordName());
    const std::string stagedIndex = vault::digestName(vault::kStagePrefix, indexName());
    const std::string journal(vault::kJournalFile);
    for (const Case& c : {Case{"write", stagedRecord, false}, Case{"rename", stagedIndex, false},
                          Case{"write", journal, false}, Case{"rename", recordName(), true},
                          Case{"rename", indexName(), true}}) {
        SCOPED_TRACE(std::string(c.step) + " " + c.file);
        for (const auto& [name, content] : oldState) {
            dir.write(name, content);
        }
        RecordBook working(categories);
        working.LoadPassword(anna.get());
        {
            FaultGuard guard([&](std::string_view step, const std::filesystem::path& p) {
                return step == c.step && p.filename() == c.file;
            });
            EXPECT_FALSE(working.RemovePassword(anna.get(), "One").ok);
        }
        const auto expected =
            c.expectNew ? std::vector<std::string>{"Two"} : std::vector<std::string>{"One", "Two"};
        EXPECT_EQ(titlesOnDisk(), expected);
        EXPECT_EQ(indexLines(),
                  c.expectNew ? labelRows({kCardLabels}) : labelRows({kWebLabels, kCardLabels}));
        // The book that failed shows what the files hold once they can be read again.
        ASSERT_TRUE(working.reloadIfChanged(anna.get()).ok);
        std::vector<std::string> workingTitles;
        for (const auto& e : working.entries()) {
            workingTitles.push_back(e.title);
        }
        EXPECT_EQ(workingTitles, expected);
        // Nothing of the replace is left over.
        EXPECT_EQ(snapshot().size(), 2u);
    }
}

TEST_F(RecordsTest, TheLongestUserNameCanEditAndRemove) {
    // "._catIndex" + name just fits a file name; the replace's own files must fit too.
    anna = userNamed(std::string(245, 'n'));
    writeFiles({entryLines(user(), "WebSites", "One"), entryLines(user(), "Credit Cards", "Two")},
               labelRows({kWebLabels, kCardLabels}));
    ASSERT_TRUE(book.LoadPassword(anna.get()).ok);
    EXPECT_TRUE(book.EditPass(anna.get(), "One", std::nullopt, {"One", {"u", "p", "w", "n"}}).ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Two", "One"}));
    EXPECT_TRUE(book.RemovePassword(anna.get(), "Two").ok);
    EXPECT_EQ(titlesOnDisk(), std::vector<std::string>{"One"});
    EXPECT_EQ(indexLines(), labelRows({kWebLabels}));
}

TEST_F(RecordsTest, ALeftoverMarkerIsFinishedBeforeLoadingOrAppending) {
    writeFiles({entryLines(user(), "WebSites", "Old")}, labelRows({kWebLabels}));
    // Killed right after the marker was written: both side files complete, nothing renamed.
    std::string newRecord;
    for (const std::string& v :
         {user(), std::string("Credit Cards"), std::string("a"), std::string("b"), std::string("c"),
          std::string("New"), std::string("d")}) {
        newRecord += encrypt(v) + "\n";
    }
    dir.write(vault::legacy::pairSideName(recordName()), newRecord);
    dir.write(vault::legacy::pairSideName(indexName()), text::joinLines(labelRows({kCardLabels})));
    dir.write(std::string(vault::legacy::kSavingMarkerPrefix) + user(),
              text::joinLines({recordName(), indexName()}));

    // An add first settles it, so the new entry follows the finished state.
    ASSERT_TRUE(add("Added").ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"New", "Added"}));
    EXPECT_EQ(indexLines(), labelRows({kCardLabels, kWebLabels}));
    EXPECT_EQ(snapshot().size(), 2u);

    // Side files without a marker are a replace that never began: dropped, old state kept.
    dir.write(vault::legacy::pairSideName(recordName()), "junk\n");
    ASSERT_TRUE(book.LoadPassword(anna.get()).ok);
    EXPECT_EQ(book.entryCount(), 2u);
    EXPECT_EQ(snapshot().size(), 2u);
}

TEST_F(RecordsTest, MissingFilesAndNobodySignedIn) {
    // A missing record file is no error; nobody signed in loads nothing, not even the shared
    // file of earlier releases, and every operation says so.
    EXPECT_TRUE(book.LoadPassword(anna.get()).messages.empty());
    ASSERT_FALSE(
        EncryptUserData(users::User("", folder, makeKey(7)), entryLines("", "WebSites", "Shared")));
    for (const Outcome& out :
         {book.LoadPassword(nullptr), book.SavePassword(nullptr, makeEntry("X")),
          book.EditPass(nullptr, "X", std::nullopt, {"X", {}}), book.RemovePassword(nullptr, "X"),
          book.IndexData(nullptr), book.reloadIfChanged(nullptr)}) {
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.messages, (Messages{std::string(kNotSignedIn)}));
    }
    EXPECT_EQ(book.entryCount(), 0u);
    // A name that cannot refer to a file.
    const auto slashed = userNamed("a/b");
    EXPECT_EQ(book.LoadPassword(slashed.get()).messages,
              (Messages{std::string(record_text::kLoadProblem)}));

    // Edit and removal of a missing record file say so and write what the operation adds.
    EXPECT_EQ(book.RemovePassword(anna.get(), "X").messages,
              (Messages{std::string(record_text::kNoDataFile)}));
    EXPECT_EQ(dir.read(recordName()), "");
    EXPECT_EQ(dir.read(indexName()), "");
    store::removeFile(dir / recordName());
    EXPECT_EQ(
        book.EditPass(anna.get(), "X", std::string("Credit Cards"), {"X", {"a", "b", "c", "d"}})
            .messages,
        (Messages{std::string(record_text::kNoDataFile)}));
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"X"}));
    EXPECT_EQ(indexLines(), labelRows({kCardLabels}));

    // Removing the only entry leaves both files there and empty.
    ASSERT_TRUE(book.RemovePassword(anna.get(), "x").ok);
    EXPECT_EQ(dir.read(recordName()), "");
    EXPECT_EQ(dir.read(indexName()), "");
    EXPECT_TRUE(store::exists(dir / recordName()));
}

TEST_F(RecordsTest, RemovingATitleNoLongerThereRewritesTheSameValues) {
    writeFiles({entryLines(user(), "WebSites", "One")}, labelRows({kOwnLabels}));
    book.LoadPassword(anna.get());
    const std::vector<Entry> before(book.entries().begin(), book.entries().end());
    ASSERT_TRUE(book.RemovePassword(anna.get(), "Gone").ok);
    EXPECT_EQ(std::vector<Entry>(book.entries().begin(), book.entries().end()), before);
    EXPECT_EQ(entriesOnDisk(), before);
    EXPECT_EQ(indexLines(), labelRows({kOwnLabels}));
}

TEST_F(RecordsTest, WorkIsReadAgainOnlyWhenAnotherWriterChangedTheFiles) {
    createEmptyFiles();
    ASSERT_TRUE(add("One").ok);
    // Another front end appends an entry behind our back (through its own book).
    RecordBook other(categories);
    ASSERT_TRUE(other.LoadPassword(anna.get()).ok);
    ASSERT_TRUE(other.SavePassword(anna.get(), makeEntry("Two")).ok);
    EXPECT_EQ(book.entryCount(), 1u);
    ASSERT_TRUE(book.reloadIfChanged(anna.get()).ok);
    EXPECT_EQ(book.entryCount(), 2u);
    // Our own edit after it sees both entries, and the other book sees the edit.
    ASSERT_TRUE(book.EditPass(anna.get(), "One", std::nullopt, {"Uno", {"a", "b", "c", "d"}}).ok);
    ASSERT_TRUE(other.reloadIfChanged(anna.get()).ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Two", "Uno"}));
    EXPECT_EQ(other.entries().back().title, "Uno");
}

TEST_F(RecordsTest, ClearForgetsTheEntriesAndTheBookLoadsAgainAfterIt) {
    createEmptyFiles();
    add("One");
    book.clear();
    EXPECT_EQ(book.entryCount(), 0u);
    EXPECT_FALSE(book.select("One"));
    // The book reloads cleanly after a clear.
    EXPECT_TRUE(add("Two").ok);
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(book.entryCount(), 2u);
}
