/*
 * Tests the pure about-box logic: where a release counts as inside the link label, which target
 * the link opens, how hiding a control pulls the ones below it up, and how the texts are derived
 * from the site.
 */
#include "about/about.hpp"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(About, ReleaseOpensOnlyStrictlyInsideTheLabel) {
    // Inside means strictly between the edges: x from 1 to width−1 and y from 1 to height−1. Zero,
    // the width itself and negative values are outside.
    EXPECT_TRUE(about::releasedInside(1, 1, 236, 13));
    EXPECT_TRUE(about::releasedInside(235, 12, 236, 13));
    EXPECT_FALSE(about::releasedInside(0, 5, 236, 13));
    EXPECT_FALSE(about::releasedInside(5, 0, 236, 13));
    EXPECT_FALSE(about::releasedInside(236, 5, 236, 13));
    EXPECT_FALSE(about::releasedInside(-4, 5, 236, 13));
    // With no URL the caption is the target; a URL, when given, wins.
    EXPECT_EQ(about::linkTarget("", "www.example.com"), "www.example.com");
    EXPECT_EQ(about::linkTarget("http://a.example", "a.example"), "http://a.example");
}

TEST(About, HidingAControlClosesItsGap) {
    // copyright, homePage, PushButton1.
    std::vector<about::Placed> controls{{295, true}, {307, true}, {326, true}};
    int height = 357;
    // The gap is the distance from the hidden control's top to the next one's: 326 − 307 = 19.
    // Controls below move up by that much and the window shrinks from 357 to 338.
    EXPECT_EQ(about::hideControl(controls, 1, height), 19);
    EXPECT_EQ(height, 338);
    EXPECT_FALSE(controls[1].visible);
    EXPECT_EQ(controls[0].top, 295);
    EXPECT_EQ(controls[2].top, 307);
    // Hidden already: nothing changes.
    EXPECT_EQ(about::hideControl(controls, 1, height), 0);
    EXPECT_EQ(height, 338);
    EXPECT_EQ(controls[2].top, 307);
}

TEST(About, TextsFollowTheSite) {
    // A bare host gets https. Only a site given explicitly with http keeps plain http, and an
    // empty site gives no URL.
    const auto t = about::aboutTexts({"", "www.example.com"});
    EXPECT_EQ(t.name, "Quorvel Pro");
    EXPECT_EQ(t.description, "Keep your important data safe with Quorvel.");
    EXPECT_EQ(t.homePageCaption, "www.example.com");
    EXPECT_EQ(t.homePageUrl, "https://www.example.com");
    EXPECT_EQ(about::aboutTexts(update::siteAt("", "http://www.example.com")).homePageUrl,
              "http://www.example.com")
        << "plain http only when the configured URL says so";
    EXPECT_NE(t.version.find(about::programVersion()), std::string::npos);
    EXPECT_FALSE(t.copyright.empty());
    EXPECT_NE(t.credits.find("Quorvel Pro"), std::string::npos);
    EXPECT_TRUE(about::aboutTexts({"", ""}).homePageUrl.empty());
}

} // namespace
