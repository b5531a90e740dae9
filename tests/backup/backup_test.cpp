/*
 * Tests making a dated zip archive of the data files and restoring one, comparing folders byte for
 * byte through snapshots of SHA-256 digests. The fixture builds a temporary root with a data
 * folder, a backup location and an empty folder. It fills the data folder with one fixed set of
 * data files and one file that is not a data file. A hand-written zip builder makes archives that
 * break the rules, and each of them must be refused with a reason while no folder changes. Other
 * tests flip bytes at random, and stop a restore at each write step, either by killing a child
 * process or by failing through the store's hook. After every stop the folder must hold one whole
 * set.
 */
#include "backup/archive.hpp"
#include "backup/backup.hpp"
#include "store/files.hpp"
#include "support/temp_dir.hpp"
#include "users/installation.hpp"
#include "vault/names.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Every file of a folder with the digest of its content, and "folder" for a folder.
Files snapshot(const fs::path& dir) {
    Files files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto content = store::readFile(e.path());
        // A file's content is digested. Where readFile gives no value, the entry is recorded as
        // "folder", so a snapshot equals digests() of a file map only when the folder holds no
        // subfolders.
        files[e.path().filename().string()] = content ? backup::sha256Hex(*content) : "folder";
    }
    return files;
}

// Turns a map of names to contents into names to digests, the form snapshot() gives, so expected
// sets and folders can be compared directly.
Files digests(const Files& files) {
    Files out;
    for (const auto& [name, content] : files) {
        out[name] = backup::sha256Hex(content);
    }
    return out;
}

std::string binary(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Each byte comes from a linear congruential step and is bits 16 to 23 of the new state.
        // The same size and seed always give the same bytes, so a test can rebuild expected
        // content by calling again.
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// A set of data files as they could be stored (the backup never looks inside them).
Files dataSetA() {
    return {
        {"._code", "482913\n"},
        {"._Quorvel.enc", "bGlzdA==\nbGlzdDI=\n"},
        {"._cate", "Cars\nMake:\nModel:\nPlate:\nNotes:\n"},
        {"._pass.acc", "c2hhcmVk\n"},
        {"._pass.accAnn", binary(5000, 1)},
        {"._catIndexAnn", "UserName:\nPassword:\nWebsite Address:\nNotes:\n"},
        {"._pass.accBjörn Ö", binary(3000, 2)},
        {"._catIndexBjörn Ö", std::string("a\0b\r\n", 5)},
    };
}

fs::path onlyFileIn(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        found.push_back(e.path());
    }
    // Exactly one entry is expected. When there is none, an empty path is returned so the caller
    // fails on a comparison instead of crashing.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
}

// A zip archive written by hand, so that tests can make what no honest tool makes: names given
// twice, links, sizes that lie.
struct RawEntry {
    std::string name;
    std::string data;
    std::uint32_t mode = S_IFREG | 0600;
    // Lets an entry claim an uncompressed size other than the length of its data, which makes a
    // declared size that lies.
    std::int64_t declaredSize = -1; // uncompressed size to claim; -1: the true one
};

std::uint32_t crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            // This is bitwise CRC-32 with the reflected polynomial 0xEDB88320 and inversion at
            // start and end, the checksum zip stores. (0u - (crc & 1u)) is all ones when the low
            // bit is set and zero otherwise, so the polynomial is XORed in only then, with no
            // branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Zip fields are little-endian, so the low byte goes first. For example, 0x1234 appends 0x34 and
// then 0x12.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// For each entry, a local header is written followed by the raw bytes, uncompressed. A matching
// central record is collected that points back at that header's offset. Then the central directory
// and the end record with the entry count, directory size and offset are appended. No name, size
// or duplicate is checked here, so any broken entry a test asks for is written as given.
std::string rawZip(const std::vector<RawEntry>& entries) {
    std::string out, central;
    for (const RawEntry& e : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(e.data.size());
        // The compressed-size field always gets the true length and the uncompressed-size field
        // gets this value, so a lying entry shows as the two sizes differing for a stored entry.
        const auto declared =
            static_cast<std::uint32_t>(e.declaredSize < 0 ? e.data.size() : e.declaredSize);
        // The CRC is computed from the data as written, so a test that edits data still gets a
        // matching CRC. Only the manifest digest can expose such a change.
        const std::uint32_t crc = crc32(e.data);
        // Local header; stored (method 0).
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, size);
        put32(out, declared);
        put16(out, static_cast<unsigned>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
        // Central directory header, made on Unix.
        put32(central, 0x02014b50);
        put16(central, (3u << 8) | 20u);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, declared);
        put16(central, static_cast<unsigned>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The entry's Unix mode goes in the upper 16 bits of the external attributes. Setting
        // S_IFLNK there marks the entry as a symbolic link for a reader that honours those bits.
        put32(central, e.mode << 16);
        put32(central, offset);
        central += e.name;
    }
    // The central directory starts right after the last entry's data, and the end record must give
    // this offset.
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entry count is written twice, for this disk and in total, and each is cut to 16 bits.
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

std::string manifestOf(const Files& files) {
    // The manifest is the heading, a version line, and then one line per file giving digest, size
    // in bytes and name. Lines follow the map's sorted name order.
    std::string m = std::string(backup::kManifestHeading) + "\nversion 1.0.0\n";
    for (const auto& [name, content] : files) {
        m += backup::sha256Hex(content) + " " + std::to_string(content.size()) + " " + name + "\n";
    }
    return m;
}

// An honest archive of files, with its manifest first.
std::vector<RawEntry> honest(const Files& files) {
    // The manifest is the first entry, as in a real backup. Hostile cases start from a copy of
    // this list and change one thing.
    std::vector<RawEntry> entries{{std::string(backup::kManifestName), manifestOf(files)}};
    for (const auto& [name, content] : files) {
        entries.push_back({name, content});
    }
    return entries;
}

RawEntry& entry(std::vector<RawEntry>& entries, std::string_view name) {
    for (RawEntry& e : entries) {
        if (e.name == name) {
            return e;
        }
    }
    // A name with no entry throws, so a case that names a missing entry fails loudly instead of
    // silently editing nothing.
    throw std::logic_error("no such entry");
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"data", "desk", "fresh"}) {
            fs::create_directory(root / d);
        }
        writeAll(data, dataSetA());
        // "notes.txt" is not a data file. The tests expect both making and restoring a backup to
        // leave it untouched.
        data.write("notes.txt", "not ours\n");
    }

    store::Folder folder(const char* name) const { return store::Folder(root / name); }

    TempDir root;
    // Sub-folders: the data files, the backup location, an empty data folder.
    struct Sub {
        // Sub keeps a reference to root. data, desk and fresh are declared after root, so root is
        // built first and still alive whenever they write.
        const TempDir& root;
        std::string name;
        void write(std::string_view file, std::string_view content) const {
            root.write(name + "/" + std::string(file), content);
        }
        fs::path path() const { return root.path() / name; }
    };
    Sub data{root, "data"};
    Sub desk{root, "desk"};
    Sub fresh{root, "fresh"};

    void writeAll(const Sub& dir, const Files& files) {
        for (const auto& [name, content] : files) {
            dir.write(name, content);
        }
    }

    // A fixed time gives the same dated archive name in every run and for every call within a
    // test.
    const std::time_t when = 1'800'000'000; // a fixed day
};

TEST_F(Backup, RoundTripGivesByteIdenticalFilesAndAnArchiveUnzipAccepts) {
    int calls = 0;
    auto made = backup::makeBackup(
        folder("data"), desk.path(),
        [&](int done, int total) {
            EXPECT_LE(done, total);
            ++calls;
            return true;
        },
        when);
    ASSERT_TRUE(made.ok) << made.messages.front();
    // A callback that returns true lets the work go on. More than three calls show that progress
    // is reported during the work and not only at its end.
    EXPECT_GT(calls, 3);
    const fs::path archive = onlyFileIn(desk.path());
    EXPECT_EQ(made.archive, archive);
    EXPECT_EQ(archive.filename().string(), backup::datedName(when));
    EXPECT_EQ(made.messages, Messages{"The backup was saved as \"" + archive.string() + "\"."});
    // The archive must be readable by its owner alone.
    EXPECT_EQ(test::permissionsOf(archive), 0600u);
    // The staging items went at once; nothing else of the data folder changed.
    Files expected = dataSetA();
    expected["notes.txt"] = "not ours\n";
    EXPECT_EQ(snapshot(data.path()), digests(expected));

    // The external unzip test mode must return 0, so the archive is valid for a standard tool and
    // not only for this code's own reader.
    const std::string command = "unzip -tqq '" + archive.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);

    auto restored = backup::restoreArchive(folder("fresh"), archive, desk.path());
    ASSERT_TRUE(restored.ok) << restored.messages.front();
    // The fresh folder holds no data files, so the restore makes no backup of replaced files.
    EXPECT_TRUE(restored.previous.empty()); // nothing to back up first
    EXPECT_EQ(snapshot(fresh.path()), digests(dataSetA()));
    for (const auto& [name, content] : dataSetA()) {
        EXPECT_EQ(test::permissionsOf(fresh.path() / name), 0600u) << name;
    }
}

TEST_F(Backup, DatedNamesNeverReplaceAFileAndRefusalsSayWhy) {
    // A foreign file already has the dated name. The two backups must take free variants 2 and 3
    // in turn and leave that file as it was.
    desk.write(backup::datedName(when), "someone else's file");
    auto first = backup::makeBackup(folder("data"), desk.path(), {}, when);
    auto second = backup::makeBackup(folder("data"), desk.path(), {}, when);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.archive, store::freeVariant(desk.path() / backup::datedName(when), 2));
    EXPECT_EQ(second.archive, store::freeVariant(desk.path() / backup::datedName(when), 3));
    EXPECT_EQ(root.read("desk/" + backup::datedName(when)), "someone else's file");
    EXPECT_EQ(backup::datedName(when).substr(0, 12), "QuorvelData-");

    auto nowhere = backup::makeBackup(folder("data"), root / "missing", {}, when);
    EXPECT_FALSE(nowhere.ok);
    EXPECT_NE(nowhere.messages.front().find("can not be found"), std::string::npos);
    // A folder with no data files gives exactly the kNoDataFiles message.
    auto empty = backup::makeBackup(folder("fresh"), desk.path(), {}, when);
    EXPECT_EQ(empty.messages, Messages{std::string(backup::kNoDataFiles)});
    // Cancelled while copying, and half-way through packing: no archive is saved.
    const auto count = [&] {
        return std::distance(fs::directory_iterator(desk.path()), fs::directory_iterator());
    };
    const auto saved = count();
    for (bool packing : {false, true}) {
        int lastDone = 0;
        auto cancelled = backup::makeBackup(
            folder("data"), desk.path(),
            [&](int done, int total) {
                lastDone = done;
                // Returning false cancels. In the copy pass, that happens at the first report with
                // done at 1 or more. In the packing pass, it happens once done reaches total minus
                // 250; with a total of 1000, that is at 750.
                return done < (packing ? total - 250 : 1);
            },
            when);
        EXPECT_EQ(cancelled.messages, Messages{std::string(backup::kBackupCancelled)});
        // The last count reported is a multiple of 100 only in the copy pass, which shows the two
        // passes stopped in different phases.
        EXPECT_EQ(lastDone % 100 != 0, packing) << lastDone;
    }
    EXPECT_EQ(count(), saved);
    // After a cancel, neither the staging folder nor the intermediate zip may stay in the data
    // folder.
    EXPECT_FALSE(fs::exists(data.path() / "Quorvel Backup"));
    EXPECT_FALSE(fs::exists(data.path() / "QuorvelData.zip"));

    // A staging "folder" that is a link elsewhere receives no copies.
    fs::create_directory(root / "elsewhere");
    // The staging name now points at another folder. The backup must fail, and that folder must
    // get no copies.
    fs::create_directory_symlink(root / "elsewhere", data.path() / "Quorvel Backup");
    auto linked = backup::makeBackup(folder("data"), desk.path(), {}, when);
    EXPECT_FALSE(linked.ok);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

TEST_F(Backup, RestoreReplacesTheWholeSetAfterBackingUpTheCurrentOne) {
    auto made = backup::makeBackup(folder("data"), desk.path(), {}, when);
    ASSERT_TRUE(made.ok);
    // Later: Ann's entries change and Carl joins.
    data.write("._pass.accAnn", "changed\n");
    data.write("._pass.accCarl", "carl\n");
    data.write("._catIndexCarl", "labels\n");
    const Files before = snapshot(data.path());
    // What a change of the user list left behind that could not be settled (this list does not
    // decipher) must not meet the restored list.
    data.write("._userchange", "intent\n");
    data.write("._userchange-record", "new records\n");

    auto restored = backup::restoreArchive(folder("data"), made.archive, desk.path(), {}, when);
    ASSERT_TRUE(restored.ok) << restored.messages.front();
    Files expected = dataSetA();
    expected["notes.txt"] = "not ours\n"; // not a data file: left alone
    // The expected set has neither the added user's files nor the ._userchange files. The restore
    // must remove both kinds, while "notes.txt" stays.
    EXPECT_EQ(snapshot(data.path()), digests(expected));
    ASSERT_FALSE(restored.previous.empty());
    EXPECT_EQ(restored.messages.front(), "The data files were restored from \"" +
                                             made.archive.string() +
                                             "\". The files they replaced were saved as \"" +
                                             restored.previous.string() + "\".");

    // The backup taken first holds the set as it was, Carl included.
    auto back = backup::restoreArchive(folder("fresh"), restored.previous, desk.path(), {}, when);
    ASSERT_TRUE(back.ok);
    // The ._userchange files were written after the snapshot, and "notes.txt" is not a data file,
    // so "was" is exactly what the backup of the replaced set should hold.
    Files was = before;
    was.erase("notes.txt");
    EXPECT_EQ(snapshot(fresh.path()), was);
}

// Each case has a name for the trace, a function that turns the honest archive bytes into the bad
// archive, and text the refusal must contain.
struct Hostile {
    const char* what;
    std::function<std::string(const std::string& good)> archive;
    const char* reason;
};

TEST_F(Backup, HostileOrDamagedArchivesChangeNothingAndSayWhy) {
    const Files set = dataSetA();
    const std::string good = rawZip(honest(set));
    // Appends extra entries after an honest archive. The manifest does not list them, so each
    // extra entry is a surplus file.
    const auto with = [&](std::vector<RawEntry> extra) {
        auto entries = honest(set);
        entries.insert(entries.end(), extra.begin(), extra.end());
        return rawZip(entries);
    };
    const std::vector<Hostile> cases = {
        {"path traversal",
         [&](auto&) {
             return with({{"../._code", "1\n"}});
         },
         "\"../._code\", a path instead of a file name"},
        {"nested traversal",
         [&](auto&) {
             return with({{"._cate/../../x", "1\n"}});
         },
         "a path instead of a file name"},
        {"absolute name",
         [&](auto&) {
             return with({{"/tmp/._code", "1\n"}});
         },
         "\"/tmp/._code\", an absolute path"},
        {"symbolic link",
         [&](auto&) {
             auto entries = honest(set);
             entry(entries, "._pass.accAnn").mode = S_IFLNK | 0777;
             return rawZip(entries);
         },
         "a symbolic link"},
        {"folder entry",
         [&](auto&) {
             return with({{"._pass.accAnn/", ""}});
         },
         "the folder"},
        {"unexpected name",
         [&](auto&) {
             return with({{"run.sh", "rm -rf ~\n"}});
         },
         "\"run.sh\", which is not a Quorvel data file"},
        {"control characters",
         [&](auto&) {
             // The name holds a newline. The refusal is expected to show it as "?".
             return with({{"._pass.acc\nx", "1"}});
         },
         "\"._pass.acc?x\", which is not a Quorvel data file"},
        {"duplicate name",
         [&](auto&) {
             // A second "._code" with other content follows the honest one.
             return with({{"._code", "999999\n"}});
         },
         "\"._code\" twice"},
        {"zip bomb",
         [&](auto&) {
             auto entries = honest(set);
             // The entry claims a billion bytes while holding a few thousand.
             entry(entries, "._pass.accAnn").declaredSize = 1'000'000'000;
             return rawZip(entries);
         },
         "declares 1000000000 bytes"},
        {"truncated", [&](const std::string& g) { return g.substr(0, g.size() / 2); },
         "not a readable zip archive"},
        {"not a zip", [&](auto&) { return std::string("PK\x03\x04 nonsense"); },
         "not a readable zip archive"},
        {"no manifest",
         [&](auto&) {
             auto entries = honest(set);
             entries.erase(entries.begin());
             return rawZip(entries);
         },
         "no manifest"},
        {"content differs from manifest",
         [&](auto&) {
             auto entries = honest(set);
             // One bit of the content flips. The CRC is computed after the change and still
             // matches, so only the manifest digest can catch it.
             entry(entries, "._pass.accAnn").data[10] ^= 1;
             return rawZip(entries);
         },
         "does not match the manifest"},
        {"file missing from archive",
         [&](auto&) {
             auto entries = honest(set);
             // The last entry in name order is dropped, but the manifest still lists it.
             entries.pop_back();
             return rawZip(entries);
         },
         "which the archive lacks"},
        {"no user list",
         [&](auto&) {
             // An honest archive whose only file is the category file, so it has no user list.
             return rawZip(honest({{"._cate", "x\n"}}));
         },
         "no user list"},
    };
    // The unaltered archive must pass the check, so each refusal below comes from its own change
    // alone.
    ASSERT_TRUE(backup::checkArchive([&] {
                    root.write("good.zip", good);
                    return root / "good.zip";
                }())
                    .ok);
    // The current folder holds another set, which must stay as it is.
    data.write("._pass.accAnn", "current\n");
    const Files before = snapshot(data.path());
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        root.write("hostile.zip", c.archive(good));
        auto restored = backup::restoreArchive(folder("data"), root / "hostile.zip", desk.path());
        EXPECT_FALSE(restored.ok);
        ASSERT_EQ(restored.messages.size(), 1u);
        const std::string& m = restored.messages.front();
        EXPECT_TRUE(m.starts_with(backup::kArchiveRefused)) << m;
        EXPECT_NE(m.find(c.reason), std::string::npos) << m;
        EXPECT_EQ(snapshot(data.path()), before);
        // The location stays empty, so a refusal comes before the current files are even backed
        // up.
        EXPECT_TRUE(fs::is_empty(desk.path())); // not even the backup of the current files
        EXPECT_FALSE(fs::exists(root / "._code"));
        // Would catch an absolute name that was written to its real place.
        EXPECT_FALSE(fs::exists("/tmp/._code") && store::readFile("/tmp/._code") == "1\n");
    }
}

TEST_F(Backup, ADamagedByteNeverGivesOtherContent) {
    auto made = backup::makeBackup(folder("data"), desk.path(), {}, when);
    ASSERT_TRUE(made.ok);
    const std::string good = *store::readFile(made.archive);
    // Only data file names are accepted from the archive, as a restore would accept them.
    const auto accept = [](std::string_view name) { return backup::isDataFileName(name); };
    unsigned seed = 7;
    for (int round = 0; round < 400; ++round) {
        std::string damaged = good;
        seed = seed * 1103515245u + 12345u;
        const size_t at = (seed >> 8) % damaged.size();
        // The XOR value runs from 1 to 255 and is never 0, so the chosen byte always changes.
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + (seed >> 24) % 255));
        const backup::Unpacked u = backup::unpackArchive(damaged, accept);
        // A rejected archive must always carry a reason.
        if (!u.ok) {
            EXPECT_FALSE(u.refusal.empty());
            continue;
        }
        // Accepted only when the damage touched nothing that is restored.
        Files got;
        for (const auto& f : u.files) {
            got[f.name] = f.content;
        }
        // A damaged archive that is accepted must yield exactly the original set, never changed
        // content.
        EXPECT_EQ(digests(got), digests(dataSetA())) << "byte " << at;
    }
}

// Runs a restore that stops at the n-th step of writing (a kill, or an injected failure), then
// reads the user list as the next start would. The folder must then hold one whole set.
enum class Stop { Kill, Fail };

TEST_F(Backup, AStopAtEachStepOfARestoreLeavesAWholeSet) {
    // Set B: Ann changed, Björn gone, Carl added.
    Files setB = dataSetA();
    setB["._pass.accAnn"] = binary(4000, 7);
    setB.erase("._pass.accBjörn Ö");
    setB.erase("._catIndexBjörn Ö");
    setB["._pass.accCarl"] = "carl\n";
    setB["._catIndexCarl"] = "labels\n";
    root.write("b.zip", rawZip(honest(setB)));
    const fs::path archive = root / "b.zip";

    // For each kind of stop, n grows from 1 until a restore finishes without reaching its n-th
    // write step.
    for (Stop stop : {Stop::Kill, Stop::Fail}) {
        bool sawOld = false, sawNew = false;
        for (int n = 1;; ++n) {
            SCOPED_TRACE((stop == Stop::Kill ? "kill at step " : "failure at step ") +
                         std::to_string(n));
            TempDir dir;
            TempDir location;
            // Sub with "." writes straight into dir, so each round starts from set A in fresh
            // folders.
            writeAll(Sub{dir, "."}, dataSetA());
            bool reached = false;
            if (stop == Stop::Kill) {
                // The child process takes the kill, so the restore truly stops mid-write without
                // running any cleanup. Exit status 9 tells the parent that step n was reached.
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    int calls = 0;
                    // Returning false lets each write step go ahead, until the n-th call ends the
                    // child.
                    store::setFaultHook([&](std::string_view, const fs::path&) {
                        if (++calls == n) {
                            _exit(9);
                        }
                        return false;
                    });
                    backup::restoreArchive(store::Folder(dir.path()), archive, location.path());
                    // Reached only when the restore completes in fewer than n steps.
                    _exit(0);
                }
                int status = 0;
                waitpid(child, &status, 0);
                ASSERT_TRUE(WIFEXITED(status));
                reached = WEXITSTATUS(status) == 9;
            } else {
                int calls = 0;
                // Returning true makes the n-th write step fail inside this process.
                store::setFaultHook([&](std::string_view, const fs::path&) {
                    if (++calls == n) {
                        reached = true;
                        return true;
                    }
                    return false;
                });
                auto r =
                    backup::restoreArchive(store::Folder(dir.path()), archive, location.path());
                // The hook is cleared so it affects no later step or test.
                store::setFaultHook(nullptr);
                // A restore that was never stopped must succeed. One that was stopped may still
                // report success, but only with the usual "The data files" message.
                EXPECT_EQ(r.ok, !reached || r.messages.front().starts_with("The data files"));
            }
            // The user list is loaded as at the next start. Its result is ignored, because only
            // the folder's contents afterwards are checked.
            users::Installation next{store::Folder(dir.path())};
            (void)next.LoadQuorvel();
            // The data files form one set; no side file or marker of the swap is left.
            Files after;
            for (const auto& [name, digest] : snapshot(dir.path())) {
                if (backup::isDataFileName(name)) {
                    after[name] = digest;
                }
                // No staged file and no swap journal may outlast the stop and the next load.
                EXPECT_FALSE(name.starts_with(vault::kStagePrefix)) << name;
                EXPECT_NE(name, vault::kJournalFile);
            }
            const bool isOld = after == digests(dataSetA());
            const bool isNew = after == digests(setB);
            EXPECT_TRUE(isOld || isNew);
            sawOld = sawOld || isOld;
            sawNew = sawNew || isNew;
            // When step n is never reached, the restore ran to its end, so the new set must be in
            // place. This also ends the loop.
            if (!reached) {
                EXPECT_TRUE(isNew);
                break;
            }
            // A cap of 200 steps keeps a restore that never completes from looping forever.
            ASSERT_LT(n, 200);
        }
        // Across all stops, both the old set and the new set must appear, so the stops fall on
        // both sides of the switch.
        EXPECT_TRUE(sawOld);
        EXPECT_TRUE(sawNew);
    }
}

TEST(BackupNames, OnlyDataFileNamesAreAccepted) {
    // Besides the fixed names, names made of a prefix and a user name are accepted, including
    // non-ASCII and leading or trailing spaces. "._pass.acc" alone is accepted too.
    for (const char* name : {"._code", "._Quorvel.enc", "._cate", "._pass.acc", "._pass.accAnn",
                             "._catIndexAnn", "._pass.accJosé Müller", "._pass.acc Ann "}) {
        EXPECT_TRUE(backup::isDataFileName(name)) << name;
    }
    // Rejected: an empty name, the "._catIndex" prefix alone, user parts of dots, path separators,
    // a tab, a 0xFF byte, other prefixes, and names that only resemble data files.
    for (const char* name :
         {"", "._catIndex", "._pass.acc..", "._pass.acc.", "._savingAnn", "._restoring",
          "Quorvel.manifest", "._pass.accA/B", "._code2", "._replacing-0", "._pass.accA\\B",
          "._catIndexA\tB", "._pass.acc\xff"}) {
        EXPECT_FALSE(backup::isDataFileName(name)) << name;
    }
}

} // namespace
