// Every page and dialog laid out at the default font, at 13 pt and in German (CTest runs these
// tests once more with QT_SCALE_FACTOR=2): no label, button or check box is narrower than its
// text, and no two visible controls overlap.

#include "about/about.hpp"
#include "about/gui/about_box.hpp"
#include "prefs/gui/pref_window.hpp"
#include "print/gui/printing.hpp"
#include "support/gui_fixture.hpp"
#include "update/gui/updates.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QTranslator>

#include <sstream>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

// A test parameter: the font size to apply and the language whose translation to install.
struct Setting {
    int points; // the font in points; 0 keeps the default
    // An empty language installs no translator and adds no suffix to the test name.
    const char* language;
};

// The constructor applies the parameter's font and translation before the test body calls start().
// The destructor undoes both, so each parameter begins from the saved font with no translator
// installed.
class FormLayoutTest : public GuiTest, public ::testing::WithParamInterface<Setting> {
protected:
    // saved_ is taken before anything changes, so the destructor can restore it even when points
    // is 0.
    FormLayoutTest() : saved_(QApplication::font()) {
        if (GetParam().points > 0) {
            // Only the point size changes. For example, Setting{13, ""} keeps the family and
            // weight and sets 13 pt.
            QFont f = saved_;
            f.setPointSize(GetParam().points);
            QApplication::setFont(f);
        }
        // Only the first character is tested: "de" loads the resource ":/translations/quorvel_de",
        // and an empty string skips the block.
        if (*GetParam().language != '\0') {
            // A missing translation fails the test here rather than letting it pass with
            // untranslated texts.
            EXPECT_TRUE(translator_.load(QStringLiteral(":/translations/quorvel_") +
                                         QString::fromUtf8(GetParam().language)));
            // The translator is installed before start() builds the window, so the texts the
            // window sets while it is built can be translated.
            QCoreApplication::installTranslator(&translator_);
        }
    }
    // Removing a translator that was never installed does nothing in Qt, so the destructor needs
    // no check.
    ~FormLayoutTest() override {
        QCoreApplication::removeTranslator(&translator_);
        QApplication::setFont(saved_);
    }

    // The controls a person sees on root: no group boxes (frames around others), nothing that
    // belongs to a compound control.
    static std::vector<QWidget*> seen(QWidget* root) {
        // findChildren searches all descendants, not only the direct children of root.
        std::vector<QWidget*> found;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Skips unnamed widgets, Qt's own "qt_" children and widgets hidden relative to root.
            // It also skips the frames (group boxes, tab bars, tab panels), whose rectangles would
            // otherwise count as overlapping the controls they hold.
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
                !w->isVisibleTo(root) || qobject_cast<QGroupBox*>(w) != nullptr ||
                qobject_cast<QTabBar*>(w) != nullptr ||
                qobject_cast<app::TabPanel*>(w) != nullptr) {
                continue;
            }
            // A widget anywhere below a scroll area or combo box up to root is part of that
            // control, such as a viewport or a popup list, and is left out.
            bool inner = false;
            for (QWidget* p = w->parentWidget(); p != nullptr && p != root; p = p->parentWidget()) {
                if (qobject_cast<QAbstractScrollArea*>(p) != nullptr ||
                    qobject_cast<QComboBox*>(p) != nullptr) {
                    inner = true;
                }
            }
            // Pages of a tab panel hold controls; they are not controls themselves.
            if (!inner && !w->objectName().startsWith(QLatin1String("page:"))) {
                found.push_back(w);
            }
        }
        return found;
    }

    // What is wrong with root's controls, one line each.
    static std::string faults(QWidget* root, const std::string& where) {
        // An empty result means no fault, which is what each EXPECT_EQ against "" checks. A
        // failure prints every faulty line at once.
        std::ostringstream out;
        const auto controls = seen(root);
        for (QWidget* w : controls) {
            // Each line begins with the test's place and the control's object name, for example
            // "page 2/EncryptTextField".
            const std::string name = where + "/" + w->objectName().toStdString();
            // Measures with the control's own font, which can differ from the application font the
            // fixture set.
            const QFontMetrics fm(w->font());
            // A label that shows a pixmap fails this test. Because it is no button, it then gets
            // no check at all.
            if (auto* label = qobject_cast<QLabel*>(w);
                label != nullptr && label->pixmap().isNull()) {
                const QString text = label->text();
                if (text.isEmpty()) {
                    continue;
                }
                // contentsRect leaves out the frame and margins, so the text must fit in what
                // remains.
                const QRect room = label->contentsRect();
                // A wrapped label is judged by height: heightForWidth gives the height its text
                // needs at the current width. For example, needing 40 in a label 32 high is
                // reported.
                if (label->wordWrap()) {
                    if (label->heightForWidth(label->width()) > label->height()) {
                        out << name << ": wrapped text taller than " << label->height() << "\n";
                    }
                } else if (fm.horizontalAdvance(text) > room.width()) {
                    out << name << ": " << room.width() << " wide for text of "
                        << fm.horizontalAdvance(text) << "\n";
                }
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // Allows 6 pixels beyond the text. A check box also needs its indicator's width,
                // taken from the widget's own style.
                int needed = fm.horizontalAdvance(button->text()) + 6;
                if (qobject_cast<QCheckBox*>(w) != nullptr) {
                    needed += w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
                }
                // Buttons without text are not measured.
                if (!button->text().isEmpty() && needed > button->width()) {
                    out << name << ": " << button->width() << " wide for text needing " << needed
                        << "\n";
                }
            }
        }
        // j starts after i, so each pair is compared once and each overlap is reported once.
        for (size_t i = 0; i < controls.size(); ++i) {
            for (size_t j = i + 1; j < controls.size(); ++j) {
                // A panel holds its own controls: that is no overlap.
                if (controls[i]->isAncestorOf(controls[j]) ||
                    controls[j]->isAncestorOf(controls[i])) {
                    continue;
                }
                // Both rectangles are mapped into root's coordinates, because controls with
                // different parents have incomparable geometry(). Touching edges do not intersect:
                // a control at x 0 and 10 wide ends at 9, so one at x 10 is clear.
                const QRect a(controls[i]->mapTo(root, QPoint(0, 0)), controls[i]->size());
                const QRect b(controls[j]->mapTo(root, QPoint(0, 0)), controls[j]->size());
                if (a.intersects(b)) {
                    out << where << ": " << controls[i]->objectName().toStdString() << " and "
                        << controls[j]->objectName().toStdString() << " overlap\n";
                }
            }
        }
        return out.str();
    }

    QFont saved_;
    // A member, so it outlives the installation; installTranslator keeps only a pointer.
    QTranslator translator_;
};

} // namespace

TEST_P(FormLayoutTest, EveryPageAndDialogShowsWholeTextsAndNoOverlaps) {
    std::filesystem::create_directories(places.current);
    {
        // The session ends with this block, so the account is in the folder before start() opens
        // the window.
        users::Session s{store::Folder(places.current)};
        ASSERT_TRUE(s.installation().LoadQuorvel().ok);
        ASSERT_EQ(s.installation().createAccount("ann", "pw", "pw").status,
                  users::CreateStatus::Created);
    }
    start();
    QWidget* content = window().centralWidget();
    EXPECT_EQ(faults(content, "signed out"), "");
    // Entry 1 of the user popup shows the creation controls; Cancel returns, and a wrong password
    // gives the refused state.
    choose("UserPopupMenu", 1);
    EXPECT_EQ(faults(content, "creating"), "");
    click("CancelPushButton");
    type("PassEditField", "wrong");
    click("LogPushButton");
    EXPECT_EQ(faults(content, "refused"), "");

    // Entry 2 is the account created above.
    choose("UserPopupMenu", 2);
    type("PassEditField", "pw");
    click("LogPushButton");
    ASSERT_TRUE(window().signedInShown());
    // Each page is made current and events are processed so it is laid out before it is measured.
    for (int i = 0; i < window().workPanel()->count(); ++i) {
        window().workPanel()->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(faults(content, "page " + std::to_string(i)), "");
    }
    // The Users page while a new password is typed ("Enter New" before "Password:").
    click("UserPushButton");
    type("UserConfirmEditField", "pw");
    click("DonePushButton");
    ASSERT_TRUE(visible("NewStaticText"));
    EXPECT_EQ(faults(content, "new password"), "");

    // The dialogs.
    window().prefWindow().show();
    // Each dialog is shown before it is measured so its layout has given its controls their sizes.
    EXPECT_EQ(faults(&window().prefWindow(), "preferences"), "");
    window().prefWindow().hide();
    about::gui::AquaAboutBox box(
        about::aboutTexts(update::siteFrom({})), [](const std::string&) {}, &window());
    box.show();
    EXPECT_EQ(faults(&box, "about"), "");
    print::gui::PrintUpdateWin sheet(&window());
    sheet.show();
    EXPECT_EQ(faults(&sheet, "print"), "");
    update::gui::Download download(&window());
    download.show();
    EXPECT_EQ(faults(&download, "update"), "");
}

// Four cases: default font and 13 pt, each untranslated and in German. The lambda names them
// DefaultFont, 13pt, DefaultFont_de and 13pt_de.
INSTANTIATE_TEST_SUITE_P(Fonts, FormLayoutTest,
                         ::testing::Values(Setting{0, ""}, Setting{13, ""}, Setting{0, "de"},
                                           Setting{13, "de"}),
                         [](const auto& info) {
                             std::string name = info.param.points == 0
                                                    ? std::string("DefaultFont")
                                                    : std::to_string(info.param.points) + "pt";
                             return *info.param.language == '\0' ? name
                                                                 : name + "_" + info.param.language;
                         });
