// The process the kill test kills: runs the core operations in a loop on a data folder and
// records in a side file, flushed after each step, what it is about to do ("I ...") and what has
// been committed ("C"), so that the parent knows which state each kill may have left.
//
//   kill_worker FOLDER SIDE_FILE SEED
//
// The user "Keeper" (password "keeper pw") holds the entries; other users are created now and
// then. Values are random, with line breaks, tabs and letters outside ASCII.

#include "records/record_book.hpp"
#include "store/cipher.hpp"
#include "support/key_limits.hpp"
#include "users/session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

std::string hex(std::string_view s) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out.empty() ? "-" : out;
}

class Side {
public:
    explicit Side(const char* path) : fd_(::open(path, O_WRONLY | O_APPEND | O_CREAT, 0600)) {}
    void write(const std::string& line) {
        const std::string l = line + "\n";
        if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()) || ::fsync(fd_)) {
            std::_Exit(3);
        }
    }

private:
    int fd_;
};

std::string randomText(std::mt19937_64& rng) {
    static const std::vector<std::string> pieces = {"a", "Z", "7", " ",  "\n", "\t", "é",
                                                    "Ж", "€", "🔑", "\"", ",",  "\\", "x"};
    std::string out;
    const size_t n = rng() % 40;
    for (size_t i = 0; i < n; ++i) {
        out += pieces[rng() % pieces.size()];
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kill_worker FOLDER SIDE_FILE SEED\n");
        return 2;
    }
    test::useCheapKeyDerivation(); // as the test program that checks the folder
    Side side(argv[2]);
    const unsigned long long seed = std::stoull(argv[3]);
    std::mt19937_64 rng(seed);

    users::Session session{store::Folder(argv[1])};
    if (!session.installation().LoadQuorvel().ok) {
        return 4;
    }
    if (!session.installation().find("Keeper")) {
        side.write("I U " + hex("Keeper") + " " + hex("keeper pw"));
        if (session.installation().createAccount("Keeper", "keeper pw", "keeper pw").status !=
            users::CreateStatus::Created) {
            return 5;
        }
        side.write("C");
    }
    if (!session.login("Keeper", "keeper pw")) {
        return 6;
    }
    auto& book = session.records();
    if (!book.IndexData(session.user()).ok || !book.LoadPassword(session.user()).ok) {
        return 7;
    }
    const records::Categories& categories = session.installation().categories();
    for (unsigned long long step = 0;; ++step) {
        const unsigned op = rng() % 10;
        const std::string title = "t" + std::to_string(seed) + "-" + std::to_string(step);
        if (op < 5 || book.entryCount() == 0) {
            records::Entry e;
            e.title = title;
            e.category = std::string(records::kBuiltInCategories[rng() % 5].name);
            for (auto& v : e.values) {
                v = randomText(rng);
            }
            // Labels of another category now and then: each entry must keep its own.
            e.labels = categories.labelsFor(records::kBuiltInCategories[rng() % 5].name);
            std::string line = "I A " + hex(e.title) + " " + hex(e.category);
            for (const auto& v : e.values) {
                line += " " + hex(v);
            }
            for (const auto& l : e.labels) {
                line += " " + hex(l);
            }
            side.write(line);
            if (!book.SavePassword(session.user(), e).ok) {
                return 10;
            }
        } else if (op < 8) {
            const auto& victim = book.entries()[rng() % book.entryCount()];
            const std::string old = victim.title;
            records::EntryFields fields;
            fields.title = title;
            for (auto& v : fields.values) {
                v = randomText(rng);
            }
            std::string line = "I E " + hex(old) + " " + hex(fields.title);
            for (const auto& v : fields.values) {
                line += " " + hex(v);
            }
            side.write(line);
            if (!book.EditPass(session.user(), old, std::nullopt, fields).ok) {
                return 11;
            }
        } else if (op < 9 || session.installation().users().size() >= 6) {
            const std::string old = book.entries()[rng() % book.entryCount()].title;
            side.write("I R " + hex(old));
            if (!book.RemovePassword(session.user(), old).ok) {
                return 12;
            }
        } else {
            const std::string name = "u" + std::to_string(seed) + "-" + std::to_string(step);
            const std::string password = "pw " + name;
            side.write("I U " + hex(name) + " " + hex(password));
            if (session.installation().createAccount(name, password, password).status !=
                users::CreateStatus::Created) {
                return 13;
            }
        }
        side.write("C");
    }
}
