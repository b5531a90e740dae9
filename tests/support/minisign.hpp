#pragma once
// Keys and signatures made by the real minisign tool (Debian package minisign), for the tests of
// the update's signature check.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorvel::test {

class MinisignKeys {
public:
    // A new key pair without a password in dir (which must hold no other key of that name).
    MinisignKeys(const std::filesystem::path& dir, const std::string& name)
        : pub_(dir / (name + ".pub")), sec_(dir / (name + ".key")) {
        run("minisign -G -W -p '" + pub_.string() + "' -s '" + sec_.string() + "'");
        std::ifstream in(pub_);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.rfind("untrusted comment:", 0) != 0) {
                publicKey_ = line;
            }
        }
    }

    // The base64 line of the public key file.
    const std::string& publicKey() const { return publicKey_; }
    const std::filesystem::path& publicKeyFile() const { return pub_; }

    // Signs file into file + ".minisig" (or into sig), pre-hashed or in the legacy mode.
    void sign(const std::filesystem::path& file, bool legacy = false,
              const std::string& trustedComment = "Quorvel Pro update",
              std::filesystem::path sig = {}) const {
        if (sig.empty()) {
            sig = file.string() + ".minisig";
        }
        run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + sec_.string() +
            "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + trustedComment + "'");
    }

    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static void run(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }

    std::filesystem::path pub_, sec_;
    std::string publicKey_;
};

} // namespace quorvel::test
