#pragma once
// The value of one hexadecimal digit, for the readers that decode hex by hand (escapes of RTF
// and of URIs, key files). An inline header of its own, so that its users need nothing else.

namespace quorvel::text {

// 0 to 15 for a digit (either letter case), -1 for anything else (an end-of-input -1 included).
constexpr int hexValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace quorvel::text
