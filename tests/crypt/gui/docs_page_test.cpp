/*
 * Drives the documents page of the signed-in window through its named controls. Files are added
 * through a scripted open dialog, enciphered or deciphered in a background run, and the results
 * are checked on disk, in the message log and in the button states. The helpers wrap each step:
 * add() queues a dialog answer before clicking the add button, and run() clicks and then waits for
 * page().running() to drop, so a run is finished before its results are read. SlowRun installs a
 * store fault hook that delays writes so a run can be caught in progress, and TearDown clears that
 * hook after every test.
 */
#include "crypt/documents.hpp"
#include "crypt/gui/crypt_gui_support.hpp"
#include "crypt/gui/docs_page.hpp"
#include "store/files.hpp"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quorvel;
using quorvel::crypt::gui::DocsPage;
namespace fs = std::filesystem;

namespace {

// Controls are found by object name, and the tests show their roles: PushButton1 adds, PushButton2
// decrypts, PushButton3 removes and PushButton4 encrypts.
class DocsPageTest : public test::CryptPageTest {
protected:
    DocsPage& page() { return window().page<DocsPage>(); }
    QListWidget* list() { return control<QListWidget>("filesListBox"); }
    // Row texts in list order; each row shows the full path of its file, as the first test
    // compares.
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i) {
            out << list()->item(i)->text();
        }
        return out;
    }
    // Fails early if the list is not visible after the tab switch, so later lookups never act on a
    // hidden page.
    void signInOnPage() {
        startSignedIn();
        showTab(DocsPage::kTab);
        ASSERT_TRUE(visible("filesListBox"));
    }
    // The answer is queued before the click because the click is what opens the dialog that takes
    // it.
    void add(const fs::path& file) {
        dialogs.answerOpen({file.string()});
        click("PushButton1");
    }
    // Runs Encrypt or Decrypt to its end.
    void run(const char* button) {
        click(button);
        // waitFor polls until the condition holds; the ASSERT stops the test if the run never
        // ends, so no later check reads a half-done run.
        ASSERT_TRUE(waitFor([&] { return !page().running(); }));
    }
    // Folder the encrypt run writes its outputs to, as the later checks with namesIn(encrypted())
    // show.
    fs::path encrypted() { return places.desktop / "Quorvel Encrypted"; }

    // Clears the fault hook first so a delay set by SlowRun cannot reach the file writes of the
    // next test.
    void TearDown() override {
        store::setFaultHook({});
        test::CryptPageTest::TearDown();
    }
};

TEST_F(DocsPageTest, AddRefusesDuplicatesAndRemoveKeepsNamesInStep) {
    signInOnPage();
    const fs::path a = doc("a.txt", "alpha"), b = doc("b.rtf", "{\\rtf1 beta\\par}"),
                   c = doc("c.txt", "gamma");
    // Encrypt starts disabled while the list is empty.
    EXPECT_FALSE(enabled("PushButton4"));
    add(a);
    std::vector<std::string> filterNames;
    // Filter names offered by the add dialog, with "All files" first.
    for (const auto& f : dialogs.lastFilters()) {
        filterNames.push_back(f.name);
    }
    EXPECT_EQ(filterNames, (std::vector<std::string>{"All files", "text/richtext", "text/plain",
                                                     "application/rtf"}));
    EXPECT_TRUE(enabled("PushButton4"));
    EXPECT_TRUE(enabled("PushButton2"));
    // Remove stays disabled until a row is selected, and the busy indicator is hidden outside a
    // run.
    EXPECT_FALSE(enabled("PushButton3"));
    EXPECT_FALSE(visible("ChasingArrows1"));
    add(b);
    add(c);
    // The same path again, in other letter case.
    std::string upper = b.string();
    // Replaces the last five characters, "b.rtf", so /tmp/x/docs/b.rtf becomes /tmp/x/docs/B.RTF;
    // the page must treat this as the same file and refuse it with one message.
    upper.replace(upper.size() - 5, 5, "B.RTF");
    add(upper);
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"This file has already been selected."}));
    // The refused path adds no row: three rows remain, in the order added.
    EXPECT_EQ(rows(),
              (QStringList{QString::fromStdString(a.string()), QString::fromStdString(b.string()),
                           QString::fromStdString(c.string())}));

    // Selecting b enables remove; removing it must also drop b's name from encryptName(), leaving
    // a.txt and c.txt in step with the rows.
    list()->item(1)->setSelected(true);
    EXPECT_TRUE(enabled("PushButton3"));
    click("PushButton3");
    EXPECT_EQ(page().encryptName(), (std::vector<QString>{"a.txt", "c.txt"}));
    // A document added after the removal takes the next slot.
    const fs::path d = doc("d.txt", "delta");
    add(d);
    EXPECT_EQ(page().encryptName(), (std::vector<QString>{"a.txt", "c.txt", "d.txt"}));

    dialogs.clear();
    run("PushButton4");
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Encryption complete..."}));
    // Each output keeps its source's name, each source is moved into the trash's files folder, and
    // the removed b is left where it was.
    EXPECT_EQ(namesIn(encrypted()), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(namesIn(places.trash / "files"),
              (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
    EXPECT_TRUE(fs::exists(b));
    // After a complete run the list is emptied and only add stays enabled.
    EXPECT_EQ(list()->count(), 0);
    EXPECT_FALSE(enabled("PushButton4"));
    EXPECT_FALSE(enabled("PushButton2"));
    EXPECT_TRUE(enabled("PushButton1"));
    EXPECT_FALSE(visible("ChasingArrows1"));

    // Each output deciphers to its own document.
    dialogs.clear();
    for (const char* name : {"a.txt", "c.txt", "d.txt"}) {
        add(encrypted() / name);
    }
    run("PushButton2");
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Decryption complete..."}));
    // Contents are compared with the texts given to doc() above, so a mix-up of names or data
    // between rows would show here.
    EXPECT_EQ(root.read("Desktop/a.txt"), "alpha");
    EXPECT_EQ(root.read("Desktop/c.txt"), "gamma");
    EXPECT_EQ(root.read("Desktop/d.txt"), "delta");
}

TEST_F(DocsPageTest, MissingSecondOfThreeAndAFileThatDoesNotDecipher) {
    // Starts without showing the tab, so the page must work while hidden.
    startSignedIn();
    const fs::path a = doc("a.txt", "1"), b = doc("b.txt", "2"), c = doc("c.txt", "3");
    add(a);
    add(b);
    add(c);
    // b is deleted after it was added: its row stays, but the file is gone when the run reaches
    // it, and the run reports this and goes on to c.
    fs::remove(b);
    run("PushButton4");
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"Can't find file...", "Encryption complete..."}));
    EXPECT_EQ(namesIn(encrypted()), (std::vector<std::string>{"a.txt", "c.txt"}));

    // A file that was never enciphered writes nothing; the next row is still deciphered.
    dialogs.clear();
    add(doc("plain.txt", "not enciphered"));
    add(encrypted() / "c.txt");
    run("PushButton2");
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{
                  "Can't decrypt file \"plain.txt\": it is damaged or was encrypted with another "
                  "key.",
                  "Decryption complete..."}));
    // The desktop holds only the output folder and c.txt, so the failed plain.txt left no file
    // behind.
    EXPECT_EQ(namesIn(places.desktop), (std::vector<std::string>{"Quorvel Encrypted", "c.txt"}));
}

TEST_F(DocsPageTest, EmptyListCompletesAtOnce) {
    startSignedIn();
    // Calls the slot directly because the encrypt button is disabled on an empty list; the run
    // still ends with the completion message.
    page().PushButton4_Action();
    ASSERT_TRUE(waitFor([&] { return !page().running(); }));
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Encryption complete..."}));
}

// Each write of the run waits a little, so that the run is still going when the test acts.
class SlowRun : public DocsPageTest {
protected:
    void slowDown() {
        // The hook sees every store step with its path; it delays only "write" steps, by 20 ms,
        // and returns false for all of them.
        store::setFaultHook([](std::string_view step, const fs::path&) {
            if (step == "write") {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        });
    }
};

TEST_F(SlowRun, ShowsProgressStaysResponsiveAndStops) {
    signInOnPage();
    // Two files of 8u << 20 = 8,388,608 bytes each, 16,777,216 bytes together, which the progress
    // label shows as 16.8 MB.
    const std::string big(8u << 20, 'x');
    add(doc("one.txt", big));
    add(doc("two.txt", big));
    // Installed after the rows are in, so it slows the run that follows.
    slowDown();
    click("PushButton4");
    // Checked right after the click: with each write delayed the run is still going, so the busy
    // indicator and stop button show and add and encrypt are disabled.
    EXPECT_TRUE(visible("ChasingArrows1"));
    EXPECT_TRUE(visible("StopPushButton"));
    EXPECT_FALSE(enabled("PushButton1"));
    EXPECT_FALSE(enabled("PushButton4"));
    auto* progress = control<QLabel>("ProgressStaticText");
    // Waits for the first byte count to appear, then checks that the label names the first of the
    // two files.
    ASSERT_TRUE(waitFor([&] { return progress->text().contains("MB of 16.8 MB"); }));
    EXPECT_TRUE(progress->text().startsWith("File 1 of 2")) << progress->text().toStdString();
    // Stop must end the run with its own message, not the completion one.
    click("StopPushButton");
    ASSERT_TRUE(waitFor([&] { return !page().running(); }));
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Encryption stopped..."}));
    // Nothing half-written, no source lost, the rows not done stay for another run.
    EXPECT_TRUE(namesIn(encrypted()).empty());
    // The source is still in root/docs, where doc() wrote it, so it was not moved to the trash.
    EXPECT_TRUE(fs::exists(root / "docs" / "one.txt"));
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(enabled("PushButton4"));
    EXPECT_FALSE(visible("ChasingArrows1"));
}

TEST_F(SlowRun, SignOutStopsTheRunAndEmptiesTheList) {
    startSignedIn();
    add(doc("big.txt", std::string(8u << 20, 'y')));
    slowDown();
    click("PushButton4");
    ASSERT_TRUE(page().running());
    // Signing out mid-run must stop the run before signOut returns, which the next line checks
    // without waiting.
    window().signOut(app::SessionEvent::LogoutBox);
    EXPECT_FALSE(page().running());
    // Lets queued updates from the stopped run arrive before the list and names are checked.
    QApplication::processEvents();
    EXPECT_EQ(list()->count(), 0);
    EXPECT_TRUE(page().encryptName().empty());
    // No message at all: sign-out stops the run quietly, unlike the stop button.
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(fs::exists(root / "docs" / "big.txt"));
    EXPECT_TRUE(namesIn(encrypted()).empty());
}

TEST_F(DocsPageTest, RowsArePaintedInStripesWithTheSelectionInStrongBlue) {
    signInOnPage();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        add(doc(name, "x"));
    }
    list()->item(1)->setSelected(true);
    QApplication::processEvents();
    // Grabs the painted viewport; processEvents above lets the selection repaint first.
    const QImage image = list()->viewport()->grab().toImage();
    const auto colourAt = [&](int row) {
        const QRect rect = list()->visualItemRect(list()->item(row));
        // Samples a pixel 2 in from the right edge at the row's vertical centre, clear of the
        // text, and masks off alpha so only RGB is compared.
        return image.pixelColor(rect.right() - 2, rect.center().y()).rgb() & 0xFFFFFF;
    };
    const QRgb base = list()->viewport()->palette().color(QPalette::Base).rgb() & 0xFFFFFF;
    // Rows 0 and 2 share the stripe colour, and the selected row 1 shows the blue.
    EXPECT_EQ(colourAt(0), qRgb(232, 235, 255) & 0xFFFFFF);
    EXPECT_EQ(colourAt(1), qRgb(66, 82, 255) & 0xFFFFFF);
    EXPECT_EQ(colourAt(2), qRgb(232, 235, 255) & 0xFFFFFF);
    // The stripe differs from the palette's base colour, so the light rows are painted and are not
    // just the background showing through.
    EXPECT_NE(base, qRgb(232, 235, 255) & 0xFFFFFF);
}

} // namespace
