#pragma once
// What an operation has to tell the user: whether it did what it was asked, and the messages to
// show, in order (each in a modal box with an OK button). Every operation that reports to the
// user returns one; lower layers report std::error_code and leave the wording to their callers.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

using Messages = std::vector<std::string>;

// Reported by an operation that needs a signed-in user when nobody is signed in (a sign-out
// came in between, for example while a dialog was open).
inline constexpr std::string_view kNotSignedIn = "Nobody is signed in.";

// Reported by a change for a user whom another program changed (a new password or name) since
// they signed in: nothing was written.
inline std::string userChangedText(std::string_view name) {
    return "User \"" + std::string(name) +
           "\" was changed by another program (password or name). Sign in again; nothing was "
           "saved.";
}

// Reported when another program kept the data folder locked for longer than one waits.
inline constexpr std::string_view kFolderBusy =
    "The data folder is busy: another Quorvel program has been changing it for minutes. Nothing "
    "was saved; try again later.";

struct Outcome {
    bool ok = true;
    Messages messages;
    // The program has to end after the messages (the migration of older data asks for it).
    bool quitRequested = false;
    // The signed-in user was changed by another program (password or name): nothing was
    // written, and the session has to end after the messages.
    bool signOutRequested = false;

    static Outcome failure() { return Outcome{false, {}, false, false}; }
    static Outcome failure(std::string_view message) {
        return Outcome{false, {std::string(message)}, false, false};
    }
    static Outcome notSignedIn() { return failure(kNotSignedIn); }

    Outcome& add(std::string_view message) {
        messages.emplace_back(message);
        return *this;
    }
    // Takes over another outcome's messages after this one's; a failure or a quit stays.
    Outcome& append(Outcome other) {
        ok = ok && other.ok;
        quitRequested = quitRequested || other.quitRequested;
        signOutRequested = signOutRequested || other.signOutRequested;
        for (auto& m : other.messages) {
            messages.push_back(std::move(m));
        }
        return *this;
    }
};

} // namespace quorvel
