/*
 * Checks the password-health code: scoring a single password, finding which value of an entry
 * holds its password, and building the report over a list of entries. The entries are built in
 * memory with the local helper, so no file or record parsing is involved. The report test mixes
 * weak, reused, empty, password-less and damaged entries so that each count and each kind of
 * finding can be traced to specific entries.
 */
#include "health/health.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel::health {
namespace {

// Builds an entry with four values in label order. The fourth value (the notes) is always empty,
// and the third is empty unless given, so a test only spells out the values it cares about.
records::Entry entry(std::string title, std::string category, records::Labels labels,
                     std::string v1, std::string v2, std::string v3 = {}) {
    records::Entry e;
    e.title = std::move(title);
    e.category = std::move(category);
    e.labels = std::move(labels);
    e.values = {std::move(v1), std::move(v2), std::move(v3), ""};
    return e;
}

// kWeb names its second value "Password:", while kCard has no password label at all; the health
// checks key off these labels and categories.
const records::Labels kWeb{"Username:", "Password:", "Website Address:", "Notes:"};
const records::Labels kCard{"Card Type:", "Card Number:", "Exp Date:", "Notes:"};

TEST(Strength, ScoresAndHints) {
    const Strength weak = estimate("password");
    EXPECT_LT(weak.score, kWeakBelow);
    EXPECT_FALSE(weak.hint.empty());
    const Strength keys = estimate("qwertyuiop");
    EXPECT_LT(keys.score, kWeakBelow);
    EXPECT_FALSE(keys.hint.empty());
    // A long password mixing cases, digits and symbols must reach the top score of 4, and a top
    // score carries no hint.
    const Strength strong = estimate("vX9#qT2!mLr8@wZ4pK");
    EXPECT_EQ(strong.score, 4);
    EXPECT_TRUE(strong.hint.empty());
    EXPECT_GT(strong.bits, weak.bits);
    // The empty string still gets a score rather than being rejected, and that score is the
    // lowest.
    EXPECT_EQ(estimate("").score, 0);
    EXPECT_EQ(scoreName(0), "Very weak");
    EXPECT_EQ(scoreName(4), "Very strong");
}

TEST(Health, WhichValueIsThePassword) {
    // passwordValue returns a zero-based index into values, so 1u means the second value, the one
    // labelled "Password:" in kWeb.
    EXPECT_EQ(passwordValue(entry("a", "WebSites", kWeb, "", "")), 1u);
    EXPECT_FALSE(passwordValue(entry("c", "Credit Cards", kCard, "", "")));
    EXPECT_FALSE(passwordValue(entry(
        "s", "Serial Numbers", {"Username:", "Serial No:", "Organization:", "Notes:"}, "", "")));
    // A custom category: value 2 whatever its label, unless another value is "Password:".
    EXPECT_EQ(passwordValue(entry("w", "Wifi", {"SSID:", "Key:", "", ""}, "", "")), 1u);
    // The label "password:" is matched here despite its lower case, so the label comparison
    // ignores case and wins over the default second value.
    EXPECT_EQ(passwordValue(entry("x", "Shop", {"PIN:", "Code:", "password:", ""}, "", "")), 2u);
}

TEST(Health, ReportsWeakReusedAndEmptyPasswordsOnly) {
    const std::string strong = "vX9#qT2!mLr8@wZ4pK";
    const std::string strong2 = "Tr0ub4dour&3-horse-Battery-staple!";
    std::vector<records::Entry> entries{
        entry("Mail", "WebSites", kWeb, "anna", "password"),
        entry("bank", "Bank Accounts", kWeb, "1234", strong),
        entry("Shop", "WebSites", kWeb, "anna", strong),
        entry("Forum", "Frequent Flyers", kWeb, "anna", strong),
        entry("Visa", "Credit Cards", kCard, "Visa", "1"),              // no password: not checked
        entry("Router", "Wifi", {"SSID:", "Key:", "", ""}, "home", ""), // custom, empty
        entry("Good", "WebSites", kWeb, "anna", strong2),
        entry("Blank", "WebSites", kWeb, "anna", ""),
    };
    // A damaged entry is never checked, even though its category and labels would give it a
    // password.
    records::Entry damaged = entry("(damaged entry)", "WebSites", kWeb, "", "");
    damaged.damaged = true;
    entries.push_back(damaged);

    const HealthReport r = checkHealth(entries);
    // Nine entries, less "Visa" (no password value) and the damaged one, leaves 7 checked.
    EXPECT_EQ(r.checked, 7u);
    EXPECT_EQ(r.weakCount, 1u);
    // "bank", "Shop" and "Forum" share the same strong password, so all three count as reused;
    // "Mail" is weak but unique.
    EXPECT_EQ(r.reusedCount, 3u);
    EXPECT_EQ(r.emptyCount, 2u);
    std::vector<std::string> titles;
    for (const Finding& f : r.findings) {
        titles.push_back(f.title);
    }
    // Only entries with a problem get a finding, so "Good" is absent. The order puts "bank" before
    // "Blank", which means titles are sorted ignoring case.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"bank", "Blank", "Forum", "Mail", "Router", "Shop"}));
    // The title looked up must be among the findings, because the iterator is dereferenced without
    // a check against end().
    const auto find = [&](std::string_view t) {
        return *std::find_if(r.findings.begin(), r.findings.end(),
                             [&](const Finding& f) { return f.title == t; });
    };
    EXPECT_TRUE(find("Mail").weak);
    EXPECT_FALSE(find("Mail").weak->hint.empty());
    EXPECT_TRUE(find("Mail").reusedWith.empty());
    // reusedWith names the other entries with the same password, in title order, and leaves out
    // the entry itself.
    EXPECT_EQ(find("Shop").reusedWith, (std::vector<std::string>{"bank", "Forum"}));
    EXPECT_FALSE(find("Shop").weak);
    EXPECT_TRUE(find("Router").empty);
    EXPECT_TRUE(find("Blank").empty);
    EXPECT_FALSE(find("Blank").weak);
}

} // namespace
} // namespace quorvel::health
