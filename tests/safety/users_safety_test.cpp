// Account creation, sign-in and the user list under full disks, damaged tails, forged verifiers
// and users of earlier releases.

#include "safety_support.hpp"

#include "support/key_limits.hpp"
#include "text/text.hpp"

#include <sodium.h>

#include <chrono>

using namespace quorvel;
using quorvel::test::Faults;
using quorvel::test::TempDir;
using users::CreateStatus;
using users::Session;
namespace fs = std::filesystem;

namespace {

// A stored line as earlier releases wrote it: format 0x01, no padding, no binding.
std::string legacyLine(const store::Key& key, std::string_view plain) {
    // The layout is a format byte, a 24-byte nonce, then the cipher text with its 16-byte tag, so
    // a 3-byte text takes 1 + 24 + 3 + 16 = 44 bytes before Base64.
    std::string raw(1 + 24 + plain.size() + 16, '\0');
    auto* p = reinterpret_cast<unsigned char*>(raw.data());
    p[0] = 0x01;
    // A random nonce fills bytes 1 to 24, and the cipher text is written right after it at offset
    // 25.
    randombytes_buf(p + 1, 24);
    unsigned long long clen = 0;
    // The format byte at p is passed as one byte of associated data, so it is authenticated but
    // not enciphered; clen comes back as the text size plus 16, which fills raw exactly.
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + 25, &clen,
                                               reinterpret_cast<const unsigned char*>(plain.data()),
                                               plain.size(), p, 1, nullptr, p + 1, key.data());
    return store::base64Encode(raw);
}

// Collects the user names in the order the installation's list holds them, so a reload can be
// compared as a whole list.
std::vector<std::string> names(const Session& s) {
    std::vector<std::string> out;
    for (const auto& u : s.installation().users()) {
        out.push_back(u.name);
    }
    return out;
}

} // namespace

TEST(UserSafety, CreationOnAFullDiskAddsAUserWhoSignsInOrChangesNothing) {
    Faults faults;
    TempDir dir;
    Session session{store::Folder(dir.path())};
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    ASSERT_EQ(session.installation().createAccount("Ann", "ann pw", "ann pw").status,
              CreateStatus::Created);
    // Every byte of the user-list write, then each flush, fails in turn.
    int failures = 0;
    // Budgets rise from zero until one is large enough for the whole creation. Each smaller budget
    // must fail with the list file exactly as it was, and the cap of 2000 stops the loop if
    // creation never succeeds.
    for (std::uintmax_t budget = 0;; ++budget) {
        // The file is read afresh on each pass, so each attempt is compared with the file as it
        // stood just before that attempt.
        const auto before = dir.read("._Quorvel.enc");
        store::setWriteBudget(budget);
        const auto result = session.installation().createAccount("Bob", "bob pw", "bob pw");
        store::setWriteBudget(std::nullopt);
        if (result.status == CreateStatus::Created) {
            break;
        }
        ++failures;
        ASSERT_EQ(result.status, CreateStatus::Failed) << budget;
        ASSERT_EQ(result.messages, std::vector<std::string>{"Problem saving user information.."});
        ASSERT_EQ(dir.read("._Quorvel.enc"), before) << budget;
        ASSERT_LT(budget, 2000u);
    }
    // With zero failures the loop would prove nothing about a full disk, because no budget ever
    // cut a write short.
    ASSERT_GT(failures, 0) << "no write ever ran out of space";
    // Reloads from disk so that the names and sign-ins below check what was stored, not what the
    // session held in memory.
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    EXPECT_EQ(names(session), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(session.login("Bob", "bob pw"));
    EXPECT_TRUE(session.login("Ann", "ann pw"));

    // From here on, every injected fault reports ENOSPC, as a flush failing for lack of space
    // would.
    store::setFaultError(ENOSPC);
    for (int nth = 0; nth < 3; ++nth) {
        const auto before = dir.read("._Quorvel.enc");
        int seen = 0;
        // seen counts the fsync steps across one creation, and only the one numbered nth fails, so
        // runs 0, 1 and 2 fail the first, second and third flush.
        store::setFaultHook([&](std::string_view step, const fs::path&) {
            return step == "fsync" && seen++ == nth;
        });
        const auto result =
            session.installation().createAccount("Cy" + std::to_string(nth), "pw", "pw");
        store::setFaultHook(nullptr);
        // If fewer than nth + 1 flushes ran, this run never reached the fault it was meant to
        // test.
        ASSERT_GT(seen, nth) << "flush " << nth << " never failed";
        // A failed flush may be reported as a failure, and then the file must be unchanged;
        // otherwise the user was stored, and that user must be able to sign in.
        if (result.status == CreateStatus::Failed) {
            EXPECT_EQ(dir.read("._Quorvel.enc"), before) << nth;
        } else {
            EXPECT_TRUE(session.login("Cy" + std::to_string(nth), "pw"));
        }
    }
}

TEST(UserSafety, ADamagedTailNeverLeavesANewUserWhoCannotSignIn) {
    struct Tail {
        const char* what;
        std::string bytes;
    };
    // Each tail replaces the list's final line end, so the last line ends in a lone CR, CR LF,
    // nothing at all, or a CR followed by bytes that form no line of the list.
    for (const Tail& tail :
         {Tail{"lone CR", "\r"}, Tail{"CR LF", "\r\n"}, Tail{"no line end", ""},
          Tail{"lone CR and stray bytes", "\rx7Q"}, Tail{"blank after CR", "\r \r"}}) {
        SCOPED_TRACE(tail.what);
        TempDir dir;
        Session session{store::Folder(dir.path())};
        ASSERT_TRUE(session.installation().LoadQuorvel().ok);
        ASSERT_EQ(session.installation().createAccount("Ann", "ann pw", "ann pw").status,
                  CreateStatus::Created);
        std::string content = dir.read("._Quorvel.enc");
        // This relies on the list written by createAccount ending in exactly one \n.
        content.pop_back(); // the last "\n"
        dir.write("._Quorvel.enc", content + tail.bytes);

        // A list with a line that does not decipher loads with a message and takes no user.
        const bool loaded = session.installation().LoadQuorvel().ok;
        // Creation is tried whether or not the load succeeded, and Ann must still sign in
        // afterwards either way.
        const auto result = session.installation().createAccount("Bob", "bob pw", "bob pw");
        EXPECT_TRUE(session.login("Ann", "ann pw"));
        // Refusing Bob is acceptable only when the load itself reported a problem, and then the
        // damaged file must be left exactly as written.
        if (!loaded || result.status != CreateStatus::Created) {
            EXPECT_FALSE(loaded) << "a list that loads takes a new user";
            // Refused is acceptable only with the file left as it was.
            EXPECT_EQ(dir.read("._Quorvel.enc"), content + tail.bytes);
            continue;
        }
        // Otherwise Bob was added after the damaged tail: a reload must list both users and both
        // must sign in, so Bob's lines must have stayed apart from the torn one.
        ASSERT_TRUE(session.installation().LoadQuorvel().ok);
        EXPECT_EQ(names(session), (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_TRUE(session.login("Bob", "bob pw"));
        EXPECT_TRUE(session.login("Ann", "ann pw"));
    }
}

TEST(UserSafety, ForgedVerifiersAreRefusedWithoutRunningTheirCost) {
    // The program's own limits: a verifier that names them passes the check of the limits and
    // must be refused for what else it lacks.
    test::ProductionKeyDerivation production;
    TempDir dir;
    Session session{store::Folder(dir.path())};
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    auto& list = session.installation();
    // These are valid Base64 of 16 salt bytes and a 32-byte check, so only the fields each forged
    // verifier names or leaves out make it invalid.
    const std::string salt = store::base64Encode(std::string(16, 's'));
    const std::string check = store::base64Encode(std::string(32, 'c'));
    // In order: costs far above the program's limits in both notations, a different argon2
    // variant, a current-form verifier with an empty check, and one with an empty salt.
    const std::string forged[] = {
        // 4 GiB and 100 passes, in either form.
        "$argon2id$v=19$m=4194304,t=100,p=1$" + salt + "$" + check,
        "$quorvel-v2$m=4194304,t=100$" + salt + "$" + check,
        "$argon2i$v=19$m=65536,t=2,p=1$" + salt + "$" + check,
        "$quorvel-v2$m=131072,t=3$" + salt + "$",
        "$quorvel-v2$m=131072,t=3$$" + check,
    };
    std::string content;
    // The list holds two lines per user, the enciphered name and then the enciphered verifier.
    for (size_t i = 0; i < std::size(forged); ++i) {
        content += list.encryptPass("user" + std::to_string(i)) + "\n" +
                   list.encryptPass(forged[i]) + "\n";
    }
    dir.write("._Quorvel.enc", content);
    ASSERT_TRUE(list.LoadQuorvel().ok);
    // A derivation at 4 GiB and 100 passes would take far longer than two seconds, so the time
    // bound shows that no forged cost was run.
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(forged); ++i) {
        EXPECT_FALSE(session.login("user" + std::to_string(i), "anything")) << forged[i];
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(UserSafety, UsersOfAnEarlierReleaseAreUpgradedAtTheirNextSignIn) {
    TempDir dir;
    Session session{store::Folder(dir.path())};
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    auto& list = session.installation();
    // The enciphered installation code is the input that deriveEarlierKey takes alongside the
    // password.
    const std::string code = list.encryptCode();
    // Two users with the same password, written as an earlier release did: a password-hash
    // verifier and records under a key whose salt came from the installation code.
    std::string content;
    for (const char* name : {"Ann", "Bob"}) {
        content += list.encryptPass(name) + "\n" +
                   list.encryptPass(store::makePasswordVerifier("same pw")) + "\n";
        const store::Key oldKey = users::User::deriveEarlierKey("same pw", code);
        std::string records;
        // These are seven record lines per user, read back below as the title "t" plus the name
        // and the first value "u"; the category index beside them lists four labels.
        for (const std::string& line :
             {std::string(name), std::string("WebSites"), std::string("u"), std::string("p"),
              std::string("w"), std::string("t") + name, std::string("n")}) {
            records += legacyLine(oldKey, line) + "\n";
        }
        dir.write(std::string("._pass.acc") + name, records);
        dir.write(std::string("._catIndex") + name,
                  "Username:\nPassword:\nWebsite Address:\nNotes:\n");
    }
    dir.write("._Quorvel.enc", content);
    ASSERT_TRUE(list.LoadQuorvel().ok);

    // Only Ann's verifier becomes current at her sign-in, while Bob's stays legacy until his own
    // sign-in, and no ._upgrading marker may remain afterwards.
    ASSERT_TRUE(session.login("Ann", "same pw"));
    ASSERT_TRUE(session.records().LoadPassword(session.user()).ok);
    ASSERT_EQ(session.records().entryCount(), 1u);
    EXPECT_EQ(session.records().entries()[0].title, "tAnn");
    EXPECT_FALSE(session.records().entries()[0].damaged);
    EXPECT_TRUE(store::UserSecret::isCurrent(list.users()[0].verifier));
    EXPECT_TRUE(store::isLegacyVerifier(list.users()[1].verifier));
    EXPECT_FALSE(fs::exists(dir / "._upgrading"));

    // After a fresh load: Ann signs in with one derivation; a wrong password still fails.
    ASSERT_TRUE(list.LoadQuorvel().ok);
    EXPECT_TRUE(store::UserSecret::isCurrent(list.users()[0].verifier));
    // Letter case matters, so the upgraded verifier refuses the password with one letter changed.
    EXPECT_FALSE(session.login("Ann", "Same pw"));
    ASSERT_TRUE(session.login("Ann", "same pw"));
    ASSERT_TRUE(session.records().LoadPassword(session.user()).ok);
    EXPECT_EQ(session.records().entries()[0].values[0], "u");

    // Bob, upgraded too, gets a salt of his own: the two users' verifiers share nothing.
    ASSERT_TRUE(session.login("Bob", "same pw"));
    ASSERT_TRUE(list.LoadQuorvel().ok);
    const std::string a = list.users()[0].verifier;
    const std::string b = list.users()[1].verifier;
    ASSERT_TRUE(store::UserSecret::isCurrent(b));
    // Everything before the last '$' holds the parameters and the salt; with equal parameters, the
    // prefixes differ only if the salts do.
    EXPECT_NE(a.substr(0, a.rfind('$')), b.substr(0, b.rfind('$'))); // different salts
}

TEST(UserSafety, AnUpgradeCutShortIsCompletedOrNotBegun) {
    Faults faults;
    // failAt picks which rename during the sign-in fails, from 0 for the first up to 5 for the
    // sixth.
    for (int failAt = 0; failAt < 6; ++failAt) {
        SCOPED_TRACE(failAt);
        TempDir dir;
        Session session{store::Folder(dir.path())};
        ASSERT_TRUE(session.installation().LoadQuorvel().ok);
        auto& list = session.installation();
        // This user is keyed the earlier way, and EncryptUserData writes its records under that
        // old key; a false result means no error.
        const users::User old("Ann", store::Folder(dir.path()),
                              users::User::deriveEarlierKey("pw", list.encryptCode()));
        ASSERT_FALSE(records::EncryptUserData(old, {"Ann", "WebSites", "u", "p", "w", "t", "n"}));
        // The list names Ann with an earlier-release verifier, so her next sign-in starts the
        // upgrade.
        dir.write("._Quorvel.enc", list.encryptPass("Ann") + "\n" +
                                       list.encryptPass(store::makePasswordVerifier("pw")) + "\n");
        ASSERT_TRUE(list.LoadQuorvel().ok);
        int renames = 0;
        store::setFaultHook([&](std::string_view step, const fs::path&) {
            return step == "rename" && renames++ == failAt;
        });
        // The sign-in may fail because of the injected rename fault; if it succeeds, the records
        // must already read correctly.
        const bool first = session.login("Ann", "pw");
        store::setFaultHook(nullptr);
        if (first) {
            ASSERT_TRUE(session.records().LoadPassword(session.user()).ok);
            EXPECT_EQ(session.records().entries()[0].title, "t");
        }
        // Whatever was cut short, the next load settles it and Ann's records read.
        ASSERT_TRUE(list.LoadQuorvel().ok);
        ASSERT_TRUE(session.login("Ann", "pw"));
        ASSERT_TRUE(session.records().LoadPassword(session.user()).ok);
        ASSERT_EQ(session.records().entryCount(), 1u);
        EXPECT_EQ(session.records().entries()[0].title, "t");
        EXPECT_FALSE(session.records().entries()[0].damaged);
    }
}

TEST(UserSafety, LoadingTheFolderTightensModesAndClearsOurLeftovers) {
    TempDir dir;
    // Sets up loose modes and a leftover temporary, as a killed writer would leave them, before
    // any session touches the folder.
    fs::permissions(dir.path(), fs::perms(0755));
    dir.write("._Quorvel.enc", "");
    fs::permissions(dir / "._Quorvel.enc", fs::perms(0644));
    const std::string temp = std::string(store::kTempPrefix) + "killed";
    dir.write(temp, "half");
    Session session{store::Folder(dir.path())};
    // Loading the list must tighten the folder to 0700 and the list to 0600, and delete the
    // temporary.
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    EXPECT_EQ(test::permissionsOf(dir.path()), 0700u);
    EXPECT_EQ(test::permissionsOf(dir / "._Quorvel.enc"), 0600u);
    EXPECT_FALSE(fs::exists(dir / temp));
}
