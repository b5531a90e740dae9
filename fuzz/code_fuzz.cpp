// "._code" as someone could hand it over: loading never crashes, the code is the last line, and
// with any code the user list takes a user who then signs in.

#include "loader_support.hpp"
#include "text/text.hpp"
#include "users/session.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::freshFolder();
    const std::string_view code(reinterpret_cast<const char*>(data), size);
    fuzz::put("._code", code);
    users::Session session{store::Folder(folder)};
    if (!session.installation().LoadQuorvel().ok) {
        return 0;
    }
    const auto lines = text::splitLines(code);
    fuzz::require(session.installation().encryptCode() == (lines.empty() ? "" : lines.back()),
                  "the code is not the last line");
    fuzz::require(fuzz::get("._code") == code, "the code file was changed");
    const auto created = session.installation().createAccount("Ann", "pw", "pw");
    fuzz::require(created.status == users::CreateStatus::Created, "no user could be created");
    users::Session again{store::Folder(folder)};
    again.installation().LoadQuorvel();
    fuzz::require(again.login("Ann", "pw"), "the new user cannot sign in");
    return 0;
}
