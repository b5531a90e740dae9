// The user list "._Quorvel.enc" as someone could hand it over. The first byte chooses the form:
// bit 0 set enciphers every line of the rest with the user-list key (so that names and
// verifiers of any shape reach the checks), bit 1 then keeps the bytes after the last line end
// raw (a damaged tail). Properties: loading never crashes; creating an account either adds a user
// who then signs in, or leaves the file byte for byte as it was.

#include "loader_support.hpp"
#include "users/session.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& folder = fuzz::freshFolder();
    const unsigned char mode = data[0];
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string list;
    if (mode & 1) {
        const store::Key key = store::Key::forUserList("123456");
        size_t start = 0;
        for (size_t end; (end = body.find('\n', start)) != std::string_view::npos;
             start = end + 1) {
            list += store::encryptLine(key, body.substr(start, end - start)) + "\n";
        }
        if (mode & 2) {
            list += body.substr(start);
        }
    } else {
        list = body;
    }
    fuzz::put("._code", "123456\n");
    fuzz::put("._Quorvel.enc", list);

    users::Session session{store::Folder(folder)};
    const bool loaded = session.installation().LoadQuorvel().ok;
    for (const auto& user : session.installation().users()) {
        (void)users::isUsableName(user.name);
        (void)session.installation().nameTaken(user.name);
    }
    const std::string before = fuzz::get("._Quorvel.enc");
    const auto created = session.installation().createAccount("Fuzz New", "fuzz pw", "fuzz pw");
    if (created.status == users::CreateStatus::Created) {
        fuzz::require(loaded, "a list that did not load took a new user");
        users::Session again{store::Folder(folder)};
        again.installation().LoadQuorvel();
        fuzz::require(again.login("Fuzz New", "fuzz pw"), "the new user cannot sign in");
        fuzz::require(again.user()->name() == "Fuzz New", "another user signed in");
    } else {
        fuzz::require(fuzz::get("._Quorvel.enc") == before, "a refused creation changed the list");
    }
    return 0;
}
