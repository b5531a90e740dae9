/*
 * Drives the Qt about box with synthetic mouse and hover events and checks the link label's
 * colours, when it opens its URL, how the window shrinks without an address, and that the main
 * window's About command reuses one box. The fixture's opener records every URL instead of opening
 * it.
 */
#include "about/gui/about_box.hpp"
#include "support/gui_fixture.hpp"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

using namespace quorvel;
using quorvel::about::gui::AquaAboutBox;
using quorvel::about::gui::StaticURL;

namespace {

// A press holds the left button; a release reports no buttons held, as a real release does. The
// global position is mapped from the widget's own coordinates.
void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class AboutBoxTest : public ::testing::Test {
protected:
    std::vector<std::string> opened;
    std::unique_ptr<AquaAboutBox> box(const update::Site& site) {
        // The opener lambda captures this, so every URL the box would open lands in opened for the
        // test to check.
        return std::make_unique<AquaAboutBox>(
            about::aboutTexts(site), [this](const std::string& url) { opened.push_back(url); },
            nullptr);
    }
};

TEST_F(AboutBoxTest, TheLinkOpensOnReleaseInsideAndShowsItsColours) {
    auto b = box({"", "www.example.com"});
    StaticURL* link = b->homePage();
    EXPECT_EQ(link->text(), QStringLiteral("www.example.com"));
    EXPECT_EQ(link->url(), QStringLiteral("https://www.example.com"));
    EXPECT_TRUE(link->font().underline());
    // Blue at rest, magenta while the pointer is over the label, red while it is pressed.
    EXPECT_EQ(link->colour(), (about::Rgb{0, 0, 255}));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->colour(), (about::Rgb{255, 0, 255}));
    mouse(link, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(link->colour(), (about::Rgb{255, 0, 0}));
    // Moved off and released outside: nothing opens, the label is blue again.
    mouse(link, QEvent::MouseButtonRelease, {5, link->height() + 20});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(link->colour(), (about::Rgb{0, 0, 255}));
    // On the left or top edge: nothing either.
    mouse(link, QEvent::MouseButtonPress, {0, 5});
    mouse(link, QEvent::MouseButtonRelease, {0, 5});
    mouse(link, QEvent::MouseButtonPress, {5, 0});
    mouse(link, QEvent::MouseButtonRelease, {5, 0});
    EXPECT_TRUE(opened.empty());
    mouse(link, QEvent::MouseButtonPress, {5, 5});
    mouse(link, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.com"});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->colour(), (about::Rgb{0, 0, 255}));
}

TEST_F(AboutBoxTest, AnEmptyAddressHidesTheLinkAndShortensTheWindow) {
    auto full = box({"", "www.example.com"});
    // The full window is 357 high with the button at 326. Without the link it is 19 shorter and
    // the button sits at 307, as hideControl computes.
    EXPECT_EQ(full->size(), QSize(284, 357));
    EXPECT_EQ(full->form().widget(QStringLiteral("PushButton1"))->pos(), QPoint(112, 326));
    auto b = box({"", ""});
    EXPECT_TRUE(b->homePage()->isHidden());
    EXPECT_EQ(b->form().widget(QStringLiteral("PushButton1"))->pos(), QPoint(112, 307));
    EXPECT_EQ(b->size(), QSize(284, 338));
    EXPECT_EQ(b->form().widget(QStringLiteral("copyright"))->pos(), QPoint(24, 295));
    // Hiding it again changes nothing.
    b->hideControl(b->homePage());
    EXPECT_EQ(b->size(), QSize(284, 338));
}

class AboutWindowTest : public test::GuiTest {};

TEST_F(AboutWindowTest, OkHidesTheBoxAndTheCommandShowsTheSameOneAgain) {
    ::setenv("QUORVEL_WEB_SITE", "www.example.net", 1);
    start();
    ::unsetenv("QUORVEL_WEB_SITE");
    window().commands().action(QStringLiteral("AppleAbout"))->trigger();
    AquaAboutBox* first = window().about().box();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    auto* version = first->form().get<QLabel>(QStringLiteral("version"));
    EXPECT_FALSE(version->text().isEmpty());
    // The marker text shows whether the second trigger fills the box again; it must survive.
    version->setText(QStringLiteral("changed"));
    first->form().get<QPushButton>(QStringLiteral("PushButton1"))->click();
    EXPECT_FALSE(first->isVisible());
    window().commands().action(QStringLiteral("AppleAbout"))->trigger();
    // The same box object comes back after OK hid it.
    EXPECT_EQ(window().about().box(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(version->text(), QStringLiteral("changed")) << "not filled anew";
    first->hide();

    // The maker's name on the login page opens the web site on press.
    auto* maker = control<QLabel>("StaticText5");
    EXPECT_TRUE(maker->font().italic());
    // The maker's label opens the site on press, not on release: the release adds nothing and the
    // count stays at 1.
    mouse(maker, QEvent::MouseButtonPress, {3, 3});
    EXPECT_EQ(services.opened, std::vector<std::string>{"https://www.example.net"});
    mouse(maker, QEvent::MouseButtonRelease, {3, 3});
    EXPECT_EQ(services.opened.size(), 1u);
}

} // namespace
