#pragma once
// What every test program sets up before its tests run (called by the programs' main()).

namespace quorvel::test {

// Cheap key derivation (support/key_limits.hpp), set again before each test so that no test's
// limits carry over into the next.
void installTestDefaults();

} // namespace quorvel::test
