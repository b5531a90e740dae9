/*
 * Tests the user list and sign-in without a GUI. Installation keeps a six-digit code in "._code"
 * and a user list in "._Quorvel.enc", enciphered line by line, where each user takes a name line
 * followed by a verifier line. createAccount checks the name and the passwords, appends a pair and
 * makes the user's empty record and category files. Session::login checks a verifier and gives the
 * user a key of their own. The Users fixture loads a fresh Session in a temporary folder, and
 * SignIn adds three accounts on top of it.
 */
#include "users/session.hpp"

#include "store/cipher.hpp"
#include "support/key_limits.hpp"
#include "support/temp_dir.hpp"
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::test::TempDir;
using users::CreateStatus;
using users::Session;

namespace {

// A set, so before-and-after comparisons ignore directory order.
std::set<std::string> filesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Names in list order, which the tests compare with file order.
std::vector<std::string> namesOf(const Session& s) {
    std::vector<std::string> names;
    for (const auto& user : s.installation().users()) {
        names.push_back(user.name);
    }
    return names;
}

std::vector<std::string> verifiersOf(const Session& s) {
    std::vector<std::string> verifiers;
    for (const auto& user : s.installation().users()) {
        verifiers.push_back(user.verifier);
    }
    return verifiers;
}

class Users : public ::testing::Test {
protected:
    // dir is declared before session, so it is built first and its path is valid here.
    Users() : session(store::Folder(dir.path())) {}

    // A load must report no messages. Calling it again rereads the files into the same Session.
    void load(Session& s) { ASSERT_TRUE(s.installation().LoadQuorvel().messages.empty()); }
    void SetUp() override { load(session); }
    users::Installation& list() { return session.installation(); }

    void create(std::string_view name, std::string_view password) {
        auto result = list().createAccount(name, password, password);
        ASSERT_EQ(result.status, CreateStatus::Created) << name;
        ASSERT_TRUE(result.messages.empty());
    }

    // The user file's lines deciphered with the program's own pass phrase and the code.
    std::vector<std::string> userFileDeciphered() {
        // Takes the first six characters of "._code". That matches the code only while the file
        // holds a single code line.
        const auto key = store::Key::forUserList(dir.read("._code").substr(0, 6));
        std::vector<std::string> plain;
        for (const auto& line : text::splitLines(dir.read("._Quorvel.enc"))) {
            bool ok = false;
            // ok is set per line, so a line that fails to decipher is reported with its text.
            plain.push_back(store::decryptLine(key, line, &ok));
            EXPECT_TRUE(ok) << line;
        }
        return plain;
    }

    TempDir dir;
    Session session;
};

} // namespace

TEST_F(Users, FirstLoadCreatesOwnerOnlyFilesAndKeepsTheCode) {
    // The code is six digits from 100000 to 999999, written with a trailing newline.
    const std::string code = list().encryptCode();
    ASSERT_EQ(code.size(), 6u);
    EXPECT_GE(std::stoi(code), 100000);
    EXPECT_LE(std::stoi(code), 999999);
    EXPECT_EQ(dir.read("._code"), code + "\n");
    EXPECT_EQ(dir.read("._Quorvel.enc"), "");
    // 0600 allows reading and writing by the owner only.
    EXPECT_EQ(test::permissionsOf(dir / "._code"), 0600u);
    EXPECT_EQ(test::permissionsOf(dir / "._Quorvel.enc"), 0600u);
    EXPECT_TRUE(namesOf(session).empty());

    // A second session loading the same folder reuses the code instead of making a new one.
    Session again(store::Folder(dir.path()));
    load(again);
    EXPECT_EQ(again.installation().encryptCode(), code);
}

TEST_F(Users, LastLineOfTheCodeFileIsTheCode) {
    // With two lines, the second is the code, and the load leaves the file as it was.
    dir.write("._code", "111111\n222222\n");
    load(session);
    EXPECT_EQ(list().encryptCode(), "222222");
    EXPECT_EQ(dir.read("._code"), "111111\n222222\n");
}

TEST_F(Users, UnreadableFilesStopTheLoadAndAreNeverReplaced) {
    {
        TempDir other;
        // A directory named "._code" cannot be read, so the load fails. It is neither replaced nor
        // followed by a new user list.
        std::filesystem::create_directory(other / "._code"); // exists, cannot be read as a file
        Session s(store::Folder(other.path()));
        const auto outcome = s.installation().LoadQuorvel();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{"Problem loading user information.."});
        EXPECT_TRUE(std::filesystem::is_directory(other / "._code"));
        EXPECT_FALSE(std::filesystem::exists(other / "._Quorvel.enc"));
    }
    {
        // A folder that does not exist gives the same message and no users.
        Session s(store::Folder(dir / "no such folder"));
        EXPECT_EQ(s.installation().LoadQuorvel().messages,
                  std::vector<std::string>{"Problem loading user information.."});
        EXPECT_TRUE(namesOf(s).empty());
    }
}

TEST_F(Users, ListsUsersInFileOrderEachWithAVerifier) {
    create("Ann", "ann pass");
    load(session);
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann"}));
    create("Bob", "bob pass");
    load(session);
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(list().verifyPassword(0, "ann pass"));
    EXPECT_TRUE(list().verifyPassword(1, "bob pass"));
    EXPECT_FALSE(list().verifyPassword(1, "ann pass"));
    // Index 2 is past the two users, so verifying against it is false.
    EXPECT_FALSE(list().verifyPassword(2, "bob pass"));
    // find matches regardless of letter case and gives the list index; an unknown name gives a
    // false result.
    EXPECT_EQ(list().find("BOB"), 1u);
    EXPECT_FALSE(list().find("Cy"));
}

TEST_F(Users, CreatedAccountsKeepVerifiersNeverPasswords) {
    // Sets the key-derivation limits that appear in the verifier prefix checked below.
    test::ProductionKeyDerivation production; // the limits the program writes
    create("Ann", "Correct Horse 1");
    create("Zoë", "Ünïcode pass");
    const auto plain = userFileDeciphered();
    // Two users give four lines: name, verifier, name, verifier.
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0], "Ann");
    EXPECT_EQ(plain[2], "Zoë");
    for (const auto& line : plain) {
        for (const char* password : {"Correct Horse 1", "Ünïcode pass"}) {
            // Both sides are case-folded, so no letter-case variant of either password appears in
            // any line.
            EXPECT_EQ(text::foldCase(line).find(text::foldCase(password)), std::string::npos);
        }
    }
    // rfind with position 0 returns 0 only when the line starts with the prefix.
    EXPECT_EQ(plain[1].rfind("$quorvel-v2$m=131072,t=3$", 0), 0u);
    EXPECT_EQ(plain[3].rfind("$quorvel-v2$m=131072,t=3$", 0), 0u);
    EXPECT_EQ(verifiersOf(session), (std::vector<std::string>{plain[1], plain[3]}));

    // Each new user gets an empty record file and an empty category index, both owner-only.
    for (const char* file : {"._pass.accAnn", "._catIndexAnn", "._pass.accZoë", "._catIndexZoë"}) {
        EXPECT_EQ(dir.read(file), "") << file;
        EXPECT_EQ(test::permissionsOf(dir / file), 0600u) << file;
    }
}

TEST_F(Users, RefusedCreationsWriteNothing) {
    create("Ann", "pw");
    create("Élodie", "pw");
    const std::string userFile = dir.read("._Quorvel.enc");
    const auto filesBefore = filesIn(dir.path());

    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        CreateStatus status;
        std::vector<std::string> messages;
        bool clearsPasswords;
    };
    const std::vector<std::string> mismatch = {"Passwords does not match, please re-enter."};
    const std::vector<std::string> taken = {"Name has already been taken."};
    const std::vector<std::string> badName = {"This name can not be used, please choose another."};
    // A mismatch is reported before emptiness, even when the name is empty. Empty input gives no
    // message and clears nothing. Every other refusal clears both password fields but never the
    // name.
    const Case cases[] = {
        {"Cy", "secret", "Secret", CreateStatus::Mismatch, mismatch, true},
        {"", "secret", "other", CreateStatus::Mismatch, mismatch, true}, // checked first
        {"", "secret", "secret", CreateStatus::Empty, {}, false},
        {"Cy", "", "", CreateStatus::Empty, {}, false},
        {"", "", "", CreateStatus::Empty, {}, false},
        {"a/b", "pw", "pw", CreateStatus::BadName, badName, true},
        {"ANN", "pw", "pw", CreateStatus::Taken, taken, true},
        {"éLODIE", "pw", "pw", CreateStatus::Taken, taken, true},
        {"select user", "pw", "pw", CreateStatus::Taken, taken, true},
        {"CREATE NEW USER", "pw", "pw", CreateStatus::Taken, taken, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = list().createAccount(c.name, c.password, c.confirm);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_FALSE(result.clearName);
        EXPECT_EQ(result.clearPassword, c.clearsPasswords);
        EXPECT_EQ(result.clearConfirm, c.clearsPasswords);
    }
    // No refusal changes the user list or adds or removes a file.
    EXPECT_EQ(dir.read("._Quorvel.enc"), userFile);
    EXPECT_EQ(filesIn(dir.path()), filesBefore);
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann", "Élodie"}));
}

TEST_F(Users, UnusableNamesAreRefusedAndLeaveNoFile) {
    // Refused: control and line-break characters, path separators, "." and "..", invalid UTF-8,
    // names of 246 bytes or more, and names that only look like a fixed entry or another user. The
    // 242 x's plus two two-byte é's make 246 bytes in 244 characters, so the limit counts bytes.
    // The explicit length keeps the embedded NUL.
    const std::string unusable[] = {
        ".", "..", "a/b", "/", "a\\b", "two\nlines", "cr\rhere", "tab\there",
        std::string("nul\0x", 5), "del\x7f", "c1\u0085", "ls\u2028", "\xff\xfe bad",
        std::string(246, 'n'), std::string(242, 'x') + "éé", // 246 bytes, 244 characters
        // Names that would look like a fixed popup entry or like another name.
        " ", "Select User ", " Ann",
        "Zoë\u00a0",         // trailing no-break space
        "Select\u200bUser",  // zero-width space
        "\u202eresU tceleS", // right-to-left override
        "Ann\u2066x\u2069",  // isolate controls
        "\ufeffAnn",         // byte-order mark
    };
    const auto filesBefore = filesIn(dir.path());
    for (const auto& name : unusable) {
        SCOPED_TRACE(name);
        const auto result = list().createAccount(name, "pw", "pw");
        EXPECT_EQ(result.status, CreateStatus::BadName);
        EXPECT_EQ(result.messages,
                  std::vector<std::string>{"This name can not be used, please choose another."});
        EXPECT_TRUE(result.clearPassword);
        EXPECT_TRUE(result.clearConfirm);
    }
    // Refused names create no file and leave the list empty.
    EXPECT_EQ(filesIn(dir.path()), filesBefore);
    EXPECT_EQ(dir.read("._Quorvel.enc"), "");
}

TEST_F(Users, NamesThatFoldToATakenNameOrFixedEntryAreTaken) {
    // A name is taken when its folded form equals the folded form of a listed name or of a fixed
    // popup entry.
    create("Ann", "pw");
    // Full-width letters, a ligature and letter case fold (NFKC, case folding) to these.
    for (const char* name :
         {"\uff21nn", "\uff53elect user", "CREATE NEW USER", "Create New U\uff53er", "ANN"}) {
        SCOPED_TRACE(name);
        const auto result = list().createAccount(name, "pw", "pw");
        EXPECT_EQ(result.status, CreateStatus::Taken);
        EXPECT_EQ(result.messages, std::vector<std::string>{"Name has already been taken."});
    }
    create("\ufb01ne", "pw"); // "ﬁne": no clash yet
    EXPECT_EQ(list().createAccount("fine", "pw", "pw").status, CreateStatus::Taken);
}

TEST_F(Users, NamesAreKeptAsTypedUpToTheLimit) {
    // 243 bytes plus a two-byte é gives 245 bytes, one below the 246 that is refused.
    const std::string longest = std::string(243, 'y') + "é"; // 245 bytes
    create("Zoë Ann", "pw");
    create("...", "pw");
    create(longest, "pw");
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Zoë Ann", "...", longest}));
    // Names are stored exactly as typed, spaces and dots included, and file names use them
    // unchanged.
    EXPECT_TRUE(std::filesystem::exists(dir / ("._catIndex" + longest)));
    EXPECT_TRUE(std::filesystem::exists(dir / "._pass.accZoë Ann"));
}

TEST_F(Users, CreationLeavesExistingUserFilesUntouched) {
    // Files already present for the name keep their content when the account is created.
    dir.write("._pass.accAnn", "kept records\n");
    dir.write("._catIndexAnn", "kept labels\n");
    create("Ann", "pw");
    EXPECT_EQ(dir.read("._pass.accAnn"), "kept records\n");
    EXPECT_EQ(dir.read("._catIndexAnn"), "kept labels\n");
}

TEST_F(Users, UpdatePassListsTheNewNameLast) {
    create("Ann", "pw");
    load(session);
    // SavePass gives a false value here. UpdatePass then rereads the list with Bob appended after
    // Ann.
    ASSERT_FALSE(list().SavePass("Bob", "pw2"));
    EXPECT_TRUE(list().UpdatePass().messages.empty());
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(list().verifyPassword(1, "pw2"));

    // Without the list file, UpdatePass reports it and leaves the session with no users.
    std::filesystem::remove(dir / "._Quorvel.enc");
    const auto outcome = list().UpdatePass();
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"The data file does not exist!"});
    EXPECT_TRUE(namesOf(session).empty());
}

TEST_F(Users, NameWithoutVerifierNeverSignsInAndLaterUsersStayAligned) {
    // The list is written by hand: Ann's name and verifier, then Bob's name with no verifier line
    // and no final newline.
    const std::string annVerifier = store::makePasswordVerifier("ann pw");
    // Ann's pair, then Bob's name alone, its last line torn (no line end).
    dir.write("._Quorvel.enc", list().encryptPass("Ann") + "\n" + list().encryptPass(annVerifier) +
                                   "\n" + list().encryptPass("Bob"));
    load(session);
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann", "Bob"}));
    // Bob gets an empty verifier, and no password, empty or not, signs him in.
    EXPECT_EQ(verifiersOf(session), (std::vector<std::string>{annVerifier, ""}));
    EXPECT_FALSE(session.login("Bob", ""));
    EXPECT_FALSE(session.login("Bob", "anything"));

    // Cy's pair is appended after the torn line, and both Cy and Ann still sign in with the right
    // verifiers.
    create("Cy", "cy pw");
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    EXPECT_TRUE(session.login("Cy", "cy pw"));
    EXPECT_EQ(session.user()->name(), "Cy");
    EXPECT_TRUE(session.login("Ann", "ann pw"));
}

TEST_F(Users, NamesThatWouldReachOtherFilesCannotSignIn) {
    const std::string verifier = store::makePasswordVerifier("pw");
    dir.write("._Quorvel.enc", list().encryptPass("") + "\n" + list().encryptPass(verifier) + "\n" +
                                   list().encryptPass("../up") + "\n" +
                                   list().encryptPass(verifier) + "\n");
    load(session);
    // Both names load and are listed, but login refuses them.
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"", "../up"}));
    // An empty name would address the earlier shared record file, "../up" another folder.
    EXPECT_FALSE(session.login("", "pw"));
    EXPECT_FALSE(session.login("../up", "pw"));
    EXPECT_FALSE(session.signedIn());
}

TEST_F(Users, AListThatDoesNotDecipherIsReportedAndNeverWritten) {
    create("Ann", "ann pw");
    create("Bob", "bob pw");
    const std::string good = dir.read("._Quorvel.enc");
    const auto lines = text::splitLines(good);
    struct Case {
        const char* what;
        std::string code;     // "" keeps the code
        std::string userFile; // the user list as the case has it
        std::vector<std::string> listed;
    };
    // A different code deciphers none of the lines. A damaged first line drops Ann's name, yet Bob
    // is still listed.
    const Case cases[] = {
        // Another installation's code: not one line deciphers.
        {"changed code", "123456\n", good, {}},
        // A damaged name line: the other users still sign in.
        {"damaged line",
         "",
         "not a line of ours\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n",
         {"Bob"}},
    };
    const std::string code = dir.read("._code");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty code in a case means the file keeps the installation's own code.
        dir.write("._code", c.code.empty() ? code : c.code);
        dir.write("._Quorvel.enc", c.userFile);
        Session s(store::Folder(dir.path()));
        EXPECT_EQ(s.installation().LoadQuorvel().messages,
                  std::vector<std::string>{"Problem loading user information.."});
        EXPECT_EQ(namesOf(s), c.listed);
        // A list that could not be read whole is marked unwritable. createAccount then fails and
        // changes neither the list, "._code" nor any other file.
        EXPECT_FALSE(s.installation().listWritable());
        // Nothing is written to a list this program could not read whole.
        const auto result = s.installation().createAccount("Cy", "pw", "pw");
        EXPECT_EQ(result.status, CreateStatus::Failed);
        EXPECT_EQ(result.messages, std::vector<std::string>{"Problem loading user information.."});
        EXPECT_EQ(dir.read("._Quorvel.enc"), c.userFile);
        EXPECT_FALSE(std::filesystem::exists(dir / "._pass.accCy"));
        EXPECT_EQ(dir.read("._code"), c.code.empty() ? code : c.code);
        // Bob signs in only in the case where his pair still deciphers.
        EXPECT_EQ(s.login("Bob", "bob pw"), !c.listed.empty());
    }
}

// Adds three accounts, each with its own password, for the sign-in tests.
class SignIn : public Users {
protected:
    void SetUp() override {
        Users::SetUp();
        create("Ann", "Ann's Secret");
        create("Bob", "bob-pw");
        create("Cy", "cy-pw");
    }
};

TEST_F(SignIn, EachUserWithOwnPasswordAndKey) {
    ASSERT_TRUE(session.login("Bob", "bob-pw"));
    EXPECT_TRUE(session.signedIn());
    ASSERT_NE(session.user(), nullptr);
    EXPECT_EQ(session.user()->name(), "Bob");
    EXPECT_EQ(session.user()->folder().root(), dir.path());
    // A line enciphered with Bob's key reads back with the same key.
    const std::string bobLine = session.user()->encrypt("Bob's entry");
    EXPECT_EQ(session.user()->decrypt(bobLine), "Bob's entry");

    // The name as typed in other letter case finds the user; the stored name counts.
    ASSERT_TRUE(session.login("ann", "Ann's Secret"));
    EXPECT_EQ(session.user()->name(), "Ann");
    bool ok = true;
    // Ann's key cannot read Bob's line: decrypt gives an empty string and sets ok to false.
    EXPECT_EQ(session.user()->decrypt(bobLine, &ok), "");
    EXPECT_FALSE(ok);

    // Signing in again derives the same key: Bob's data reads back in a later session.
    Session later(store::Folder(dir.path()));
    load(later);
    ASSERT_TRUE(later.login("Bob", "bob-pw"));
    EXPECT_EQ(later.user()->decrypt(bobLine), "Bob's entry");
}

TEST_F(SignIn, RefusesWrongPasswordsAndUnknownNames) {
    ASSERT_TRUE(session.login("Cy", "cy-pw"));
    // Cases refused by login: a password in other letter case or with a trailing space, another
    // user's password, an empty password, the fixed entries, an unknown name and an empty name.
    const struct {
        const char* name;
        const char* typed;
    } refused[] = {
        {"Ann", "ann's secret"}, // other letter case
        {"Ann", "ANN'S SECRET"},
        {"Ann", "Ann's Secret "},
        {"Ann", "bob-pw"}, // another user's password
        {"Ann", ""},
        {"Select User", "Ann's Secret"},
        {"Create New User", "Ann's Secret"},
        {"Dora", "Ann's Secret"},
        {"", "Ann's Secret"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.name) + " / " + r.typed);
        EXPECT_FALSE(session.login(r.name, r.typed));
        // Whoever was signed in is signed out by the attempt.
        EXPECT_FALSE(session.signedIn());
        EXPECT_EQ(session.user(), nullptr);
    }
}

TEST_F(SignIn, SignOutLeavesNoKeyAndRecordsReportIt) {
    ASSERT_TRUE(session.login("Cy", "cy-pw"));
    const std::string line = session.user()->encrypt("Cy's entry");
    // Records load while Cy is signed in. After signOut the same call is refused.
    ASSERT_TRUE(session.records().LoadPassword(session.user()).ok);
    session.signOut();
    EXPECT_FALSE(session.signedIn());
    EXPECT_EQ(session.user(), nullptr);
    // With nobody signed in a record operation does nothing and says so.
    const auto outcome = session.records().LoadPassword(session.user());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Nobody is signed in."});
    // Saving is refused too when nobody is signed in.
    EXPECT_FALSE(session.records().SavePassword(session.user(), {}).ok);

    // The user list stays usable for the next sign-in.
    load(session);
    EXPECT_EQ(namesOf(session), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    ASSERT_TRUE(session.login("Cy", "cy-pw"));
    // Signing in again rebuilds Cy's key, so a line enciphered before the sign-out still reads
    // back.
    EXPECT_EQ(session.user()->decrypt(line), "Cy's entry");
}
