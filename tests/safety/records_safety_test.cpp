// The record file and the category index under damage, tampering, odd line ends, planted links
// and full disks.

#include "safety_support.hpp"

#include "text/text.hpp"

using namespace quorvel;
using quorvel::test::SignedIn;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Checks how the record book copes when its two files are changed behind its back. The record file
// holds seven lines per entry and the category index four label rows per entry. Each test signs in
// through the SignedIn fixture, writes entries with add, then damages the files directly through
// dir: flipped characters, moved lines, stray carriage returns, rows left by a cut-short add,
// write budgets, planted links and lines in the earlier format. It then reads them back with
// reloaded or LoadPassword. The checks are that damage stays inside one entry, that no value or
// label shifts into a neighbour, and that failed writes leave the folder byte for byte as it was.
Lines linesOf(const std::string& content) {
    return text::splitLines(content);
}

std::string join(const Lines& lines) {
    return text::joinLines(lines);
}

std::vector<std::string> titles(const std::vector<records::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.title);
    }
    return out;
}

// Changes one Base64 character in the middle of a line (a flipped bit on disk).
std::string flipped(std::string line) {
    // The middle character always changes: an 'A' becomes 'B' and anything else becomes 'A'.
    char& c = line[line.size() / 2];
    c = c == 'A' ? 'B' : 'A';
    return line;
}

} // namespace

class RecordSafety : public SignedIn {};

TEST_F(RecordSafety, ADamagedFirstLineKeepsItsPlaceAndShiftsNothing) {
    add(entry("one", "WebSites", {"u1", "p1", "w1", "n1"}));
    auto cards = entry("two", "Credit Cards", {"Visa", "4111", "12/30", "n2"});
    add(cards);
    add(entry("three", "Bank Accounts", {"acc3", "p3", "w3", "n3"}));
    Lines lines = linesOf(dir.read("._pass.accAnn"));
    // Three entries at seven lines each make 21.
    ASSERT_EQ(lines.size(), 21u);
    lines[7] = flipped(lines[7]); // the owner line of "two"
    dir.write("._pass.accAnn", join(lines));

    auto shown = reloaded();
    ASSERT_EQ(titles(shown), (std::vector<std::string>{"one", "(damaged entry)", "three"}));
    EXPECT_TRUE(shown[1].damaged);
    EXPECT_FALSE(shown[0].damaged);
    EXPECT_FALSE(shown[2].damaged);
    // Each keeps its own labels and values; no value shows in another column.
    EXPECT_EQ(shown[1].labels, records::Categories().labelsFor("Credit Cards"));
    EXPECT_EQ(shown[2].labels, records::Categories().labelsFor("Bank Accounts"));
    EXPECT_EQ(shown[2].values[0], "acc3");
    EXPECT_EQ(shown[1].category, "Credit Cards");

    // Removing another entry copies the damaged lines as stored.
    ASSERT_TRUE(book().LoadPassword(user()).ok);
    ASSERT_TRUE(book().RemovePassword(user(), "one").ok);
    const Lines after = linesOf(dir.read("._pass.accAnn"));
    // After the removal two entries remain, giving 14 lines. The damaged "two" now comes first,
    // and its first line must equal the flipped line exactly, not a re-encrypted copy.
    ASSERT_EQ(after.size(), 14u);
    EXPECT_EQ(after[0], lines[7]);
    EXPECT_EQ(titles(reloaded()), (std::vector<std::string>{"(damaged entry)", "three"}));
    // Two entries at four index rows each make 8 rows.
    EXPECT_EQ(linesOf(dir.read("._catIndexAnn")).size(), 8u);

    // Two damaged entries have titles of their own: an edit of one leaves the other.
    Lines two = linesOf(dir.read("._pass.accAnn"));
    two[7] = flipped(two[7]);
    dir.write("._pass.accAnn", join(two));
    ASSERT_EQ(titles(reloaded()),
              (std::vector<std::string>{"(damaged entry)", "(damaged entry 2)"}));
    ASSERT_TRUE(book().LoadPassword(user()).ok);
    ASSERT_TRUE(
        book()
            .EditPass(user(), "(damaged entry 2)", std::nullopt, {"mended", {"a", "b", "c", "d"}})
            .ok);
    EXPECT_EQ(titles(reloaded()), (std::vector<std::string>{"(damaged entry)", "mended"}));
}

TEST_F(RecordSafety, AValueMovedElsewhereReadsAsDamagedNeverAsTheOtherValue) {
    add(entry("one", "WebSites", {"u1", "secret one", "w1", "n1"}));
    add(entry("two", "WebSites", {"u2", "secret two", "w2", "n2"}));
    const Lines good = linesOf(dir.read("._pass.accAnn"));
    struct Move {
        const char* what;
        size_t from;
        size_t to;
    };
    for (const Move& m : {Move{"to another entry", 3, 10}, Move{"within its entry", 3, 2},
                          Move{"title to title of another", 5, 12}}) {
        SCOPED_TRACE(m.what);
        Lines lines = good;
        lines[m.to] = good[m.from];
        dir.write("._pass.accAnn", join(lines));
        const auto shown = reloaded();
        ASSERT_EQ(shown.size(), 2u);
        const auto& target = shown[m.to / 7];
        EXPECT_TRUE(target.damaged);
        const size_t j = m.to % 7;
        const std::string& field = j == 5 ? target.title : target.values[j == 6 ? 3 : j - 2];
        EXPECT_EQ(field, j == 5 ? "(damaged entry)" : "");
    }

    // A line from another user's file does not read either.
    dir.write("._pass.accAnn", join(good));
    ASSERT_EQ(session.installation().createAccount("Bob", "bob pw", "bob pw").status,
              users::CreateStatus::Created);
    ASSERT_TRUE(session.login("Bob", "bob pw"));
    add(entry("bobs", "WebSites", {"bu", "bob secret", "bw", "bn"}));
    Lines bob = linesOf(dir.read("._pass.accBob"));
    Lines ann = good;
    // Bob's value line goes into the same slot of Ann's file. It must not decrypt there, even
    // though it is a well-formed stored line.
    ann[3] = bob[3];
    dir.write("._pass.accAnn", join(ann));
    ASSERT_TRUE(session.login("Ann", "ann pw"));
    const auto shown = reloaded();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].damaged);
    EXPECT_EQ(shown[0].values[1], "");
}

TEST_F(RecordSafety, StoredLinesTellTheLengthOnlyToThe32Bytes) {
    const store::Key key = store::Key::forUserList("123456");
    const auto size = [&](std::string_view v) { return store::encryptLine(key, v).size(); };
    // Values of 0, 7 and 31 bytes all store at one length, and 32 bytes stores longer. A stored
    // line therefore shows only which band of length a value falls in.
    EXPECT_EQ(size(""), size("hunter2"));
    EXPECT_EQ(size("hunter2"), size(std::string(31, 'x')));
    EXPECT_LT(size(std::string(31, 'x')), size(std::string(32, 'x')));
    for (const std::string& v : {std::string(), std::string("hunter2"), std::string(31, 'x'),
                                 std::string(32, 'x'), std::string(100, 'y')}) {
        EXPECT_EQ(store::decryptLine(key, store::encryptLine(key, v)), v);
    }
}

TEST_F(RecordSafety, ALoneCarriageReturnAtTheEndShiftsNothingAppended) {
    add(entry("one", "Credit Cards", {"Visa", "4111", "12/30", "n"}));
    for (const char* file : {"._pass.accAnn", "._catIndexAnn"}) {
        std::string content = dir.read(file);
        // This replaces the final line break of each file with a lone CR, so the next append must
        // not join its first line onto the last one.
        content.back() = '\r';
        dir.write(file, content);
    }
    ASSERT_TRUE(book().LoadPassword(user()).ok);
    add(entry("two", "Bank Accounts", {"acc", "pw", "w", "n"}));
    const auto shown = reloaded();
    ASSERT_EQ(titles(shown), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(shown[0].labels, records::Categories().labelsFor("Credit Cards"));
    EXPECT_EQ(shown[1].labels, records::Categories().labelsFor("Bank Accounts"));
    // After the append there are still four rows per entry, and no CR is left anywhere in the
    // index.
    EXPECT_EQ(linesOf(dir.read("._catIndexAnn")).size(), 8u);
    EXPECT_EQ(dir.read("._catIndexAnn").find('\r'), std::string::npos);

    // Found by fuzzing: the last rows empty, ended by CR and then CR LF (the CR must not pair
    // with the line end written for it, or a row is lost and the new labels shift).
    dir.write("._catIndexAnn", "Card Type:\nCard Number:\nExp Date:\nNotes:\n"
                               "Account No:\nPassword:\r\r\n");
    ASSERT_TRUE(book().LoadPassword(user()).ok);
    // Three rows for "two" ("Password:" ended by CR, an empty one by CR LF); its fourth label
    // comes from its category.
    const records::Labels shownBefore{"Account No:", "Password:", "", "Notes:"};
    EXPECT_EQ(book().entries()[1].labels, shownBefore);
    add(entry("three", "Serial Numbers"));
    const auto again = reloaded();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].labels, shownBefore);
    EXPECT_EQ(again[2].labels, records::Categories().labelsFor("Serial Numbers"));
}

TEST_F(RecordSafety, AnAddKilledBetweenItsTwoWritesLeavesNoEntryWithForeignLabels) {
    add(entry("one"));
    // What a kill after the index rows and before the record lines leaves.
    ASSERT_FALSE(
        store::appendLines(dir / "._catIndexAnn", "Card Type:\nCard Number:\nExp Date:\nNotes:\n"));
    EXPECT_EQ(titles(reloaded()), std::vector<std::string>{"one"});
    // A fresh RecordBook reads the files from disk. Its save must replace the stray rows rather
    // than follow them, so "two" gets its own Bank Accounts labels and the index ends at 8 rows.
    records::RecordBook again(session.installation().categories());
    ASSERT_TRUE(again.LoadPassword(user()).ok);
    ASSERT_TRUE(again.SavePassword(user(), entry("two", "Bank Accounts")).ok);
    const auto shown = reloaded();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].labels, records::Categories().labelsFor("Bank Accounts"));
    EXPECT_EQ(linesOf(dir.read("._catIndexAnn")).size(), 8u);
}

TEST_F(RecordSafety, EveryOperationOnAFullDiskSavesWhollyOrReportsAndChangesNothing) {
    add(entry("one"));
    add(entry("two", "Credit Cards"));
    struct Op {
        const char* what;
        std::function<Outcome()> run;
        size_t entriesAfter;
    };
    // The counter gives each attempt its own title: new0, new1 and so on.
    int n = 0;
    const Op ops[] = {
        {"add", [&] { return book().SavePassword(user(), entry("new" + std::to_string(n++))); }, 3},
        {"edit",
         [&] {
             return book().EditPass(user(), "one", std::nullopt, {"one", {"a", "b", "c", "d"}});
         },
         3},
        {"remove", [&] { return book().RemovePassword(user(), "two"); }, 2},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.what);
        const auto before = test::snapshot(dir.path());
        int failures = 0;
        // The write budget grows by one each round until the operation succeeds. Every failure
        // before that must report a message and leave the folder snapshot unchanged.
        for (std::uintmax_t budget = 0;; ++budget) {
            store::setWriteBudget(budget);
            const Outcome out = op.run();
            store::setWriteBudget(std::nullopt);
            if (out.ok) {
                ASSERT_EQ(reloaded().size(), op.entriesAfter);
                break;
            }
            ++failures;
            ASSERT_FALSE(out.messages.empty());
            ASSERT_EQ(test::snapshot(dir.path()), before) << budget;
            // The book is reloaded from the unchanged files before the next attempt.
            ASSERT_TRUE(book().LoadPassword(user()).ok);
            // This bounds the loop in case an operation never succeeds.
            ASSERT_LT(budget, 20000u);
        }
        // This guards against a pass where the budget never cut a write short, which would prove
        // nothing.
        ASSERT_GT(failures, 0) << "no write ever ran out of space";
        ASSERT_TRUE(book().LoadPassword(user()).ok);
    }
    // A removal that fails for lack of space says so.
    add(entry("three"));
    store::setFaultError(ENOSPC);
    // Every "write" step now fails with ENOSPC. The hook is cleared at once afterwards so that
    // later steps write normally.
    store::setFaultHook([](std::string_view step, const fs::path&) { return step == "write"; });
    const Outcome out = book().RemovePassword(user(), "three");
    store::setFaultHook(nullptr);
    EXPECT_FALSE(out.ok);
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages[0], records::record_text::kRemoveProblem);
}

TEST_F(RecordSafety, PlantedLinksAreNeitherWrittenNorRead) {
    test::TempDir outside;
    outside.write("victim", "precious\n");
    fs::remove(dir / "._pass.accAnn");
    // The record file is replaced by a link to a file outside the folder. The save must fail
    // without touching that file, and a load through the link must fail too.
    fs::create_symlink(outside / "victim", dir / "._pass.accAnn");
    const Outcome out = book().SavePassword(user(), entry("one"));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(outside.read("victim"), "precious\n");
    EXPECT_FALSE(book().LoadPassword(user()).ok);
}

TEST_F(RecordSafety, FilesOfTheEarlierFormatStillReadAndTakeNewEntries) {
    // Lines written without binding (the field cipher called directly) are read as before.
    std::string content;
    // The seven lines follow the stored order: owner, category, three values, title "old", then
    // the last value. Each is encrypted with the user's field cipher directly.
    for (std::string_view v : {"Ann", "WebSites", "u", "p", "w", "old", "n"}) {
        content += user()->encrypt(v) + "\n";
    }
    dir.write("._pass.accAnn", content);
    // These are the four rows for the one old entry.
    dir.write("._catIndexAnn", "Username:\nPassword:\nWebsite Address:\nNotes:\n");
    ASSERT_TRUE(book().LoadPassword(user()).ok);
    ASSERT_EQ(book().entryCount(), 1u);
    EXPECT_FALSE(book().entries()[0].damaged);
    add(entry("new"));
    ASSERT_TRUE(book().EditPass(user(), "old", std::nullopt, {"old", {"1", "2", "3", "4"}}).ok);
    const auto shown = reloaded();
    ASSERT_EQ(titles(shown), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(shown[1].values[0], "1");
}
