#pragma once
// Reading what a command asks of the person at the terminal: secrets without echo, and yes/no
// questions. With --password-stdin every secret comes from standard input instead, one per line
// in the order the command asks for them, so that scripts can drive the tool; secrets are never
// taken from an argument or an environment variable.

#include "store/secret.hpp"

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::cli {

// Why a secret could not be read.
enum class PromptError {
    None,
    NoTerminal, // no controlling terminal to ask on (and --password-stdin not given)
    EndOfInput, // standard input ended before the line (--password-stdin) or the terminal closed
};

class Prompter {
public:
    // fromStdin: read secrets from standard input (--password-stdin).
    explicit Prompter(bool fromStdin) : fromStdin_(fromStdin) {}

    // Reads one secret. From the terminal: shows prompt on the terminal, reads a line with the
    // echo off, restores the terminal (also when the program is interrupted). From standard
    // input: reads the next line without a prompt. The line end ("\n" or "\r\n") is not part of
    // the secret.
    std::optional<store::SecretText> secret(std::string_view prompt);

    // Asks a yes/no question on the terminal ("y"/"yes" in any letter case is yes). nullopt when
    // there is no terminal to ask on.
    std::optional<bool> confirm(std::string_view question);

    PromptError error() const { return error_; }

private:
    bool fromStdin_;
    PromptError error_ = PromptError::None;
};

// Makes standard input read from a stream instead of file descriptor 0 (for tests that run
// commands in the test process); nullptr restores file descriptor 0.
void setInputForTests(std::istream* in);

} // namespace quorvel::cli
