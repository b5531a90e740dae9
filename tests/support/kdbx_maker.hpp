#pragma once
// KeePass databases made at test time by the real tools: KDBX 4 by pykeepass (make_kdbx.py,
// which sets the KDF, the cipher and cheap KDF parameters), KDBX 3.1 by keepassxc-cli (import of
// a KeePass XML document; it chooses AES-KDF and AES-256 itself, calibrated to 100 ms).

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

struct KdbxFixtureEntry {
    // Group path below the root group ("Banking/Credit Cards"; empty: the root group).
    std::string group;
    // Field names and values; a name starting with "*" is stored protected.
    std::vector<std::pair<std::string, std::string>> fields;
};

// Runs a shell command with input on its standard input; its exit status.
inline int runWithInput(const std::string& command, const std::string& input) {
    FILE* pipe = ::popen((command + " >/dev/null 2>&1").c_str(), "w");
    if (pipe == nullptr) {
        return -1;
    }
    std::fwrite(input.data(), 1, input.size(), pipe);
    return ::pclose(pipe);
}

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

inline std::string hexOf(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// KDBX 4 through pykeepass. kdf: "argon2d", "argon2id" or "aeskdf"; cipher: "aes256" or
// "chacha20"; password "-" for none; keyFile empty for none. True when it was made.
inline bool makeKdbx4(const std::filesystem::path& out,
                      const std::vector<KdbxFixtureEntry>& entries, const std::string& kdf,
                      const std::string& cipher, const std::string& password,
                      const std::filesystem::path& keyFile = {}) {
    const std::filesystem::path listing = out.string() + ".listing";
    {
        FILE* f = std::fopen(listing.c_str(), "w");
        if (f == nullptr) {
            return false;
        }
        for (const auto& e : entries) {
            std::string line = hexOf(e.group);
            for (const auto& [name, value] : e.fields) {
                line += "\t" + hexOf(name + "=" + value);
            }
            line += "\n";
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
    }
    std::string command = "/usr/bin/python3 " +
                          shellQuote(std::string(QUORVEL_TEST_SUPPORT_DIR) + "/make_kdbx.py") +
                          " " + shellQuote(out.string()) + " " + shellQuote(listing.string()) +
                          " " + kdf + " " + cipher + " " + shellQuote(password);
    if (!keyFile.empty()) {
        command += " " + shellQuote(keyFile.string());
    }
    const int rc = runWithInput(command, "");
    std::filesystem::remove(listing);
    return rc == 0 && std::filesystem::exists(out);
}

inline std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// KDBX 3.1 through keepassxc-cli import (password required by the tool; keyFile optional: a
// missing one is created by keepassxc-cli as an XML key file, version 2.0).
inline bool makeKdbx3(const std::filesystem::path& out,
                      const std::vector<KdbxFixtureEntry>& entries, const std::string& password,
                      const std::filesystem::path& keyFile = {}) {
    // One group element per path, nested; entries in the order given within their group.
    struct Node {
        std::string name;
        std::vector<Node> groups;
        std::vector<const KdbxFixtureEntry*> entries;
    } root{"Root", {}, {}};
    for (const auto& e : entries) {
        Node* node = &root;
        size_t start = 0;
        while (!e.group.empty() && start <= e.group.size()) {
            const size_t slash = e.group.find('/', start);
            const std::string part = e.group.substr(
                start, slash == std::string::npos ? std::string::npos : slash - start);
            Node* next = nullptr;
            for (auto& g : node->groups) {
                if (g.name == part) {
                    next = &g;
                }
            }
            if (next == nullptr) {
                node->groups.push_back({part, {}, {}});
                next = &node->groups.back();
            }
            node = next;
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        node->entries.push_back(&e);
    }
    int uuid = 0;
    auto nextUuid = [&] {
        // 16 bytes, base64 of a counter: "AAAAAAAAAAAAAAAAAAAA" + 2 characters + "=="
        static constexpr char kB64[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        ++uuid;
        return std::string("AAAAAAAAAAAAAAAAAAAA") + kB64[(uuid >> 6) & 63] + kB64[uuid & 63] +
               "==";
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta>"
                      "<Generator>test</Generator></Meta><Root>";
    auto writeNode = [&](auto& self, const Node& node) -> void {
        xml += "<Group><UUID>" + nextUuid() + "</UUID><Name>" + xmlEscape(node.name) + "</Name>";
        for (const auto* e : node.entries) {
            xml += "<Entry><UUID>" + nextUuid() + "</UUID>";
            for (const auto& [name, value] : e->fields) {
                const bool prot = !name.empty() && name[0] == '*';
                xml += "<String><Key>" + xmlEscape(prot ? name.substr(1) : name) + "</Key><Value" +
                       (prot ? " ProtectInMemory=\"True\"" : "") + ">" + xmlEscape(value) +
                       "</Value></String>";
            }
            xml += "</Entry>";
        }
        for (const auto& g : node.groups) {
            self(self, g);
        }
        xml += "</Group>";
    };
    writeNode(writeNode, root);
    xml += "</Root></KeePassFile>\n";
    const std::filesystem::path xmlPath = out.string() + ".xml";
    {
        FILE* f = std::fopen(xmlPath.c_str(), "w");
        if (f == nullptr) {
            return false;
        }
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }
    std::string command = "keepassxc-cli import -q -p -t 100 ";
    if (!keyFile.empty()) {
        command += "--set-key-file " + shellQuote(keyFile.string()) + " ";
    }
    command += shellQuote(xmlPath.string()) + " " + shellQuote(out.string());
    const int rc = runWithInput(command, password + "\n" + password + "\n");
    std::filesystem::remove(xmlPath);
    return rc == 0 && std::filesystem::exists(out);
}

} // namespace quorvel::test
