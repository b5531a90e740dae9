/*
 * Tests the update check's download and message-file paths against local HTTP and HTTPS servers,
 * through the real Qt HTTP client and real minisign signatures. Each call to updates() builds a
 * fresh Updates whose two servers are both at one origin, with the test's public key and current
 * limits, and its downloadEnded signal sets ended, which the tests wait on. reset() clears the
 * desktop, the scripted dialogs and ended between cases, and expectNoDownloadLeft() then checks
 * the temporary folder and the Trash. StartUpCheckTest instead uses the window fixture to show
 * that the saved update flag decides whether the start-up request is made.
 */
#include "app/dialog_host.hpp"
#include "platform/qt/qt_platform.hpp"
#include "support/gui_fixture.hpp"
#include "support/http_server.hpp"
#include "support/memory.hpp"
#include "support/minisign.hpp"
#include "update/gui/updates.hpp"
#include "update/update_check.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <functional>

using namespace quorvel;
using quorvel::test::HttpAnswer;
using quorvel::test::LocalHttpServer;
using quorvel::test::MinisignKeys;
using quorvel::test::TempDir;
using quorvel::test::TlsIdentity;
using quorvel::test::waitFor;

#if defined(__SANITIZE_ADDRESS__)
// Set in AddressSanitizer builds, where the memory bound below is skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace {

const QByteArray kImagePath = "/Quorvel/QuorvelProUnreg1_3.dmg";
// The signature is fetched from the image's path with .minisig appended.
const QByteArray kSignaturePath = kImagePath + ".minisig";
// The message boxes expected after a failed signature check, an over-limit size and a timeout,
// compared word for word.
const std::string kNotVerified = "The update could not be verified and was deleted.";
const std::string kTooLarge = "The update is larger than it may be and was deleted.";
const std::string kTimedOut = "The download took too long and was stopped, please try again.";

// The update check against servers on 127.0.0.1, through the real HTTP client.
class UpdatesTest : public ::testing::Test {
protected:
    // Every place lives under the temporary root, so cases never touch real folders; the desktop
    // is created because a finished image is placed there.
    UpdatesTest() {
        places.current = root / "data";
        places.data = root / "config";
        places.desktop = root / "Desktop";
        places.trash = root / "Trash";
        places.temp = root / "tmp";
        std::filesystem::create_directories(places.desktop);
        std::filesystem::create_directories(root / "keys");
    }
    // Fails the test if a dialog came up that no script expected, or if an answer that was set up
    // went unused.
    ~UpdatesTest() override {
        EXPECT_TRUE(dialogs.unexpected().empty());
        EXPECT_TRUE(dialogs.allAnswersUsed());
    }

    update::gui::Updates& updates(const LocalHttpServer& server) {
        return updates(server.origin());
    }
    // The Updates of a window whose servers are both at origin.
    update::gui::Updates& updates(const std::string& origin) {
        // Both the message and image servers are at the same origin, and the site is given the
        // maker key's public key.
        update::Site site = update::siteAt(origin, origin);
        site.publicKey = maker.publicKey();
        // Destroys the previous Updates before the new one is built, so at most one exists at a
        // time; a reference returned by an earlier call must not be used after this.
        updates_.reset();
        updates_ = std::make_unique<update::gui::Updates>(http, host, places, site, &window);
        // The limits in force at this call apply, which is why tests change limits before calling
        // updates().
        updates_->setLimitsForTests(limits);
        QObject::connect(updates_.get(), &update::gui::Updates::downloadEnded,
                         [this] { ended = true; });
        return *updates_;
    }
    // A signed image of n bytes served by server (with its signature beside it).
    QByteArray serveSigned(LocalHttpServer& server, qsizetype n, bool legacy = false) {
        // Fills n bytes with 'q', writes and signs them as a file, and serves the bytes and the
        // signature at the image and signature paths.
        const QByteArray data(n, 'q');
        const auto file = root / "signed.dmg";
        root.write("signed.dmg", data.toStdString());
        std::filesystem::remove(root / "signed.dmg.minisig");
        maker.sign(file, legacy);
        server.setAnswer(kImagePath, HttpAnswer::content(data));
        server.setAnswer(kSignaturePath, HttpAnswer::content(QByteArray::fromStdString(
                                             MinisignKeys::read(root / "signed.dmg.minisig"))));
        return data;
    }
    void reset() {
        std::filesystem::remove_all(places.desktop);
        std::filesystem::create_directories(places.desktop);
        dialogs.clear();
        ended = false;
    }
    bool onDesktop(const char* name) { return std::filesystem::exists(places.desktop / name); }
    // Nothing of a download is left: the temporary folder holds nothing of ours, and nothing
    // went to the Trash.
    void expectNoDownloadLeft() {
        // The temporary folder may never have been made; if it was, nothing may be left in it.
        if (std::filesystem::exists(places.temp)) {
            EXPECT_TRUE(std::filesystem::is_empty(places.temp));
        }
        EXPECT_FALSE(std::filesystem::exists(places.trash));
    }

    TempDir root;
    store::Places places;
    platform::ScriptedDialogs dialogs;
    app::DialogHost host{dialogs};
    platform::QtHttp http;
    QWidget window;
    MinisignKeys maker{root / "keys", "maker"};
    update::Limits limits;
    std::unique_ptr<update::gui::Updates> updates_;
    bool ended = false;
};

TEST_F(UpdatesTest, DownloadsByTheAnnouncedLength) {
    struct Case {
        const char* name;
        std::function<void(LocalHttpServer&)> serve;
        const char* message;
        bool image;
    };
    // The boundary lies between 9999 and 10000 announced bytes: below it, or with no length
    // announced at all, the answer counts as no update.
    const Case cases[] = {
        {"9999 announced",
         [](LocalHttpServer& s) { s.setAnswer(kImagePath, HttpAnswer::body(9999)); },
         "No New Updates are available", false},
        {"10000 announced and signed", [this](LocalHttpServer& s) { serveSigned(s, 10000); },
         " Download Complete", true},
        {"10000 announced, signed in the legacy mode",
         [this](LocalHttpServer& s) { serveSigned(s, 10000, true); }, " Download Complete", true},
        {"no Content-length",
         [](LocalHttpServer& s) { s.setAnswer(kImagePath, HttpAnswer::body(50000, false)); },
         "No New Updates are available", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Paths without an answer get "not found".
        LocalHttpServer server(HttpAnswer::notFound());
        c.serve(server);
        auto& u = updates(server);
        u.AppleUpdate_Action();
        ASSERT_NE(u.downloadWindow(), nullptr);
        EXPECT_TRUE(u.downloadWindow()->isVisible());
        ASSERT_TRUE(waitFor([&] { return ended; }));
        // Whatever the outcome, the image is always the first request.
        EXPECT_EQ(server.requests().front(), "GET /Quorvel/QuorvelProUnreg1_3.dmg HTTP/1.1");
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{c.message});
        // Gives the window up to 500 ms to close itself once the download has ended.
        waitFor([&] { return u.downloadWindow() == nullptr; }, 500);
        EXPECT_EQ(u.downloadWindow(), nullptr) << "the window closed";
        EXPECT_EQ(onDesktop("QuorvelProUnreg1_3.dmg"), c.image);
        if (c.image) {
            EXPECT_EQ(std::filesystem::file_size(places.desktop / "QuorvelProUnreg1_3.dmg"),
                      10000u);
            // The signature is fetched after the image, as the last request.
            EXPECT_EQ(server.requests().back(),
                      "GET /Quorvel/QuorvelProUnreg1_3.dmg.minisig HTTP/1.1");
        }
        expectNoDownloadLeft();
    }
}

TEST_F(UpdatesTest, RefusedAndBrokenTransfersLeaveTheWindowOpenWithACloseButton) {
    {
        // Nothing listens on the web site's port.
        auto& u = updates("http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()));
        u.AppleUpdate_Action();
        ASSERT_NE(u.downloadWindow(), nullptr);
        EXPECT_FALSE(u.downloadWindow()->closeButton()->isVisible()) << "not while it runs";
        ASSERT_TRUE(waitFor([&] { return ended; }));
        ASSERT_NE(u.downloadWindow(), nullptr);
        EXPECT_EQ(u.downloadWindow()->resultStat()->text(), QStringLiteral("Socket Error: 1"));
        // A refused connection is reported only on the window's error line.
        EXPECT_TRUE(dialogs.messages().empty()) << "no message box";
        expectNoDownloadLeft();
        QPushButton* close = u.downloadWindow()->closeButton();
        EXPECT_TRUE(close->isVisible());
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        EXPECT_FALSE(close->accessibleName().isEmpty());
        close->click();
        waitFor([&] { return u.downloadWindow() == nullptr; }, 500);
        EXPECT_EQ(u.downloadWindow(), nullptr);
    }
    {
        ended = false;
        // The server drops the connection after 15000 bytes, short of the 50000 in the answer, so
        // the download ends as interrupted.
        HttpAnswer broken = HttpAnswer::body(50000, true, 5000);
        broken.breakAfter = 15000;
        LocalHttpServer server(broken);
        auto& u = updates(server);
        u.AppleUpdate_Action();
        ASSERT_TRUE(waitFor([&] { return ended; }));
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{std::string(update::kInterrupted)});
        ASSERT_NE(u.downloadWindow(), nullptr) << "the total was not reached";
        EXPECT_TRUE(u.downloadWindow()->closeButton()->isVisible());
        EXPECT_FALSE(onDesktop("QuorvelProUnreg1_3.dmg"));
        expectNoDownloadLeft();
        // Closing by hand, since an interrupted transfer leaves the window open.
        u.downloadWindow()->closeButton()->click();
    }
}

// Every kind of hostile web site: nothing is placed, nothing stays in the temporary folder,
// the memory stays bounded, and the user is told why.
TEST_F(UpdatesTest, HostileServersLeaveNothingAndSayWhy) {
    const TlsIdentity good = TlsIdentity::make(root.path(), "127.0.0.1");
    const TlsIdentity stranger = TlsIdentity::make(root.path(), "stranger");
    http.trustForTests({good.certificate});
    // A second key pair in the same folder, to make a signature that the site's key does not
    // accept.
    const MinisignKeys other(root / "keys", "other");

    // Servers for one case: plain, TLS with the trusted certificate, TLS with one not trusted.
    struct Servers {
        LocalHttpServer plain;
        LocalHttpServer tls;
        LocalHttpServer untrusted;
    };
    struct Case {
        const char* name;
        // Sets the answers; returns the web site's origin.
        std::function<std::string(Servers&)> serve;
        std::string message;    // the message box, or none
        std::string resultStat; // the window's error line, or none
        bool placed = false;
        // 8 << 20 is 8 MiB, far below the huge answers, so they fail at once.
        std::uint64_t maxImage = 8 << 20; // small, so that the huge answers end at once
    };
    // Sets the image answer on the TLS server, the origin of most cases.
    const auto image = [](Servers& s, HttpAnswer a) { s.tls.setAnswer(kImagePath, a); };
    const Case cases[] = {
        {"a signed image over https",
         [this](Servers& s) {
             serveSigned(s.tls, 30000);
             return s.tls.origin();
         },
         " Download Complete", "", true},
        {"a redirect on the same host",
         [this](Servers& s) {
             serveSigned(s.tls, 30000);
             s.tls.setAnswer("/elsewhere.dmg", HttpAnswer::content(QByteArray(30000, 'q')));
             s.tls.setAnswer(kImagePath, HttpAnswer::redirect("/elsewhere.dmg"));
             return s.tls.origin();
         },
         " Download Complete", "", true},
        {"endless body without a length",
         [&](Servers& s) {
             // No length is announced, so this ends as no update rather than as a download.
             image(s, HttpAnswer::streamed(-1, std::nullopt));
             return s.tls.origin();
         },
         std::string(update::kNoUpdates), ""},
        {"huge announced length",
         [&](Servers& s) {
             // 100 GiB announced: refused from the announced length alone.
             image(s, HttpAnswer::streamed(-1, qint64(100) << 30));
             return s.tls.origin();
         },
         kTooLarge, ""},
        {"600 MB body past the maximum",
         [&](Servers& s) {
             // 600 MB is over the 8 MiB maximum set for this case.
             image(s, HttpAnswer::streamed(600'000'000, 600'000'000));
             return s.tls.origin();
         },
         kTooLarge, ""},
        {"600 MB body within the build's maximum, unsigned",
         [&](Servers& s) {
             // Under the build's own maximum, the whole 600 MB is read before the signature check
             // fails; imageTimeoutMs is raised to 60 s for it below.
             s.plain.setAnswer(kImagePath, HttpAnswer::streamed(600'000'000, 600'000'000));
             return s.plain.origin();
         },
         kNotVerified, "", false, update::Limits::builtMaxImage()},
        {"slow drip",
         [&](Servers& s) {
             // Bytes arrive so slowly that the 500 ms image timeout stops the transfer.
             image(s, HttpAnswer::streamed(20000, 20000, 20, 1));
             return s.tls.origin();
         },
         kTimedOut, ""},
        {"redirect to another host",
         [&](Servers& s) {
             serveSigned(s.plain, 30000);
             s.plain.setAnswer(kImagePath,
                               HttpAnswer::redirect(QByteArray::fromStdString(
                                   "http://localhost:" + std::to_string(s.plain.port()) +
                                   "/Quorvel/QuorvelProUnreg1_3.dmg")));
             return s.plain.origin();
         },
         "", "Socket Error: 1001"},
        {"redirect to plain http",
         [&](Servers& s) {
             serveSigned(s.plain, 30000);
             // From https to plain http on the same address is refused as well.
             image(s, HttpAnswer::redirect(QByteArray::fromStdString(
                          s.plain.url("/Quorvel/QuorvelProUnreg1_3.dmg"))));
             return s.tls.origin();
         },
         "", "Socket Error: 1001"},
        {"TLS with a certificate not trusted",
         [this](Servers& s) {
             serveSigned(s.untrusted, 30000);
             return s.untrusted.origin();
         },
         "", "Socket Error: 6"},
        {"signature missing",
         [&](Servers& s) {
             image(s, HttpAnswer::content(QByteArray(30000, 'q')));
             return s.tls.origin();
         },
         kNotVerified, ""},
        {"signature wrong",
         [&](Servers& s) {
             serveSigned(s.tls, 30000);
             // The served image differs from the signed one, so the signature does not match.
             image(s, HttpAnswer::content(QByteArray(30000, 'Q')));
             return s.tls.origin();
         },
         kNotVerified, ""},
        {"signature of another key",
         [&](Servers& s) {
             const QByteArray data(30000, 'q');
             root.write("other.dmg", data.toStdString());
             // Signed by the other key, while the site carries the maker's public key.
             other.sign(root / "other.dmg");
             image(s, HttpAnswer::content(data));
             s.tls.setAnswer(kSignaturePath, HttpAnswer::content(QByteArray::fromStdString(
                                                 MinisignKeys::read(root / "other.dmg.minisig"))));
             return s.tls.origin();
         },
         kNotVerified, ""},
        {"endless signature",
         [&](Servers& s) {
             image(s, HttpAnswer::content(QByteArray(30000, 'q')));
             // An endless signature answer is cut off and counts as not verified.
             s.tls.setAnswer(kSignaturePath, HttpAnswer::streamed(-1, std::nullopt));
             return s.tls.origin();
         },
         kNotVerified, ""},
    };
    limits.messageTimeoutMs = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Fresh servers for each case, so no answers carry over.
        Servers servers{LocalHttpServer(HttpAnswer::notFound()),
                        LocalHttpServer(HttpAnswer::notFound(), good),
                        LocalHttpServer(HttpAnswer::notFound(), stranger)};
        const std::string origin = c.serve(servers);
        limits.image = c.maxImage;
        // Only the case with the built maximum gets 60 s; the 8 MiB cases get 500 ms.
        limits.imageTimeoutMs = c.maxImage > (8u << 20) ? 60000 : 500;
        QElapsedTimer clock;
        clock.start();
        // After resetPeak the peak counts only this case; the bound is 64 MiB (64 * 1024 KiB) over
        // the resident size at start.
        test::resetPeak();
        const long start = test::currentKiB();
        auto& u = updates(origin);
        u.AppleUpdate_Action();
        // Waits up to 30 s for both the end signal and busy() to clear, so any work after the end
        // has finished before the checks.
        ASSERT_TRUE(waitFor([&] { return ended && !u.busy(); }, 30000));
        // AddressSanitizer's shadow memory and quarantine make the figure meaningless there.
        if (!kSanitized) {
            EXPECT_LT(test::peakKiB() - start, 64 * 1024) << "memory bounded";
        }
        if (c.maxImage <= (8u << 20)) {
            // Cases with the small maximum must end within 3 s.
            EXPECT_LT(clock.elapsed(), 3000) << "stopped at once";
        }
        EXPECT_EQ(dialogs.messages(), c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message});
        if (!c.resultStat.empty()) {
            ASSERT_NE(u.downloadWindow(), nullptr);
            EXPECT_EQ(u.downloadWindow()->resultStat()->text().toStdString(), c.resultStat);
        }
        if (u.downloadWindow() != nullptr) {
            // Shown in the window once the transfer ended (the window itself may be hidden by
            // then).
            EXPECT_FALSE(u.downloadWindow()->closeButton()->isHidden());
            u.downloadWindow()->close();
        }
        EXPECT_EQ(onDesktop("QuorvelProUnreg1_3.dmg"), c.placed);
        if (!c.placed) {
            // A refused case leaves the desktop wholly empty, not just without the image.
            EXPECT_TRUE(std::filesystem::is_empty(places.desktop));
        }
        expectNoDownloadLeft();
    }
}

TEST_F(UpdatesTest, TheMessageFileOffersTheDownloadInTheServersWording) {
    const std::string lower = "a new update is available, download it now?";
    // A link planted at the old fixed name is never written through.
    root.write("bashrc", "mine");
    std::filesystem::create_directories(places.temp);
    // The link points outside the temporary folder; the check at the end shows its target still
    // reads "mine".
    std::filesystem::create_symlink(root / "bashrc", places.temp / "QuorvelProUnregMess3.txt");
    HttpAnswer answer;
    // Three lines with the prompt in the middle; the question shows the server's wording as it is,
    // lower case included.
    answer.chunks = {QByteArray::fromStdString("Quorvel Pro\n" + lower + "\nthanks\n")};
    LocalHttpServer server(answer);
    auto& u = updates(server);
    // The scripted No means no download is started.
    dialogs.answerYesNo(platform::kNo);
    u.startUpCheck();
    ASSERT_TRUE(waitFor([&] { return !dialogs.shown().empty(); }));
    // The message file is fetched from a lower-case folder, unlike the image.
    EXPECT_EQ(server.requests().front(), "GET /quorvel/QuorvelProUnregMess3.txt HTTP/1.1");
    EXPECT_EQ(dialogs.shown()[0].kind, "yesno");
    EXPECT_EQ(dialogs.shown()[0].text, lower);
    EXPECT_EQ(u.downloadWindow(), nullptr) << "No: nothing downloaded";
    EXPECT_EQ(u.messageLines().size(), 3u);
    EXPECT_EQ(root.read("bashrc"), "mine");

    // The prompt as the last line offers nothing.
    answer.chunks = {QByteArray::fromStdString("Quorvel Pro\n" + lower + "\n")};
    LocalHttpServer last(answer);
    auto& again = updates(last);
    again.startUpCheck();
    ASSERT_TRUE(waitFor([&] { return !again.busy(); }));
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

TEST_F(UpdatesTest, HostileMessageFilesAreNoMessage) {
    const TlsIdentity good = TlsIdentity::make(root.path(), "127.0.0.1");
    http.trustForTests({good.certificate});
    // The prompt, then more text than a message file may have: no question.
    const QByteArray prompt = "news\nA New Update is available, download it now?\nend\n";
    struct Case {
        const char* name;
        HttpAnswer answer;
    };
    // The prompt, then 64 KiB of 'x' and the prompt again: the file as a whole is over the limit,
    // so even the first prompt is not asked.
    HttpAnswer longer = HttpAnswer::content(prompt + QByteArray(64 * 1024, 'x') + "\n" + prompt);
    HttpAnswer endless = HttpAnswer::streamed(-1, std::nullopt);
    HttpAnswer drip = HttpAnswer::streamed(4000, std::nullopt, 20, 1);
    const Case cases[] = {
        {"longer than 64 KiB", longer}, {"endless", endless}, {"slow drip", drip}};
    // 400 ms message timeout, so the endless answer and the drip stop quickly within the 5 s wait.
    limits.messageTimeoutMs = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.answer, good);
        test::resetPeak();
        const long start = test::currentKiB();
        auto& u = updates(server);
        u.startUpCheck();
        ASSERT_TRUE(waitFor([&] { return !u.busy(); }, 5000));
        // Bounded to 64 MiB over the start, as for the downloads.
        EXPECT_LT(test::peakKiB() - start, 64 * 1024);
        EXPECT_TRUE(u.messageLines().empty());
        EXPECT_TRUE(dialogs.shown().empty());
        expectNoDownloadLeft();
    }
    // Within the limit, over TLS: the question is asked.
    LocalHttpServer server(HttpAnswer::content(prompt), good);
    auto& u = updates(server);
    dialogs.answerYesNo(platform::kNo);
    u.startUpCheck();
    ASSERT_TRUE(waitFor([&] { return !u.busy(); }));
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

// An Http that must not be used.
class NoHttp : public platform::Http {
public:
    // Records a failure for any request and starts no transfer.
    std::unique_ptr<platform::HttpTransfer> start(const platform::HttpRequest& request,
                                                  Events) override {
        ADD_FAILURE() << "unexpected request for " << request.url;
        return nullptr;
    }
};

class StartUpCheckTest : public test::GuiTest {};

TEST_F(StartUpCheckTest, TheUpdateFlagDecidesWhetherAnyRequestIsMade) {
    ::setenv("QUORVEL_UPDATE_SERVER", "127.0.0.1:9", 1);
    std::filesystem::create_directories(places.data);
    // "no" on the third line of Prefs turns the start-up check off.
    root.write("config/Quorvel/Prefs", "0\n\nno\n");
    {
        NoHttp none;
        // A window of its own on NoHttp: opening it and one pass of events must make no request.
        app::Quorvel w(places, dialogs, services, none);
        w.open();
        QApplication::processEvents();
        // "Check for Updates.." is another matter: it asks at once.
    }
    // With "yes", start() opens the fixture's window, whose scripted client records each URL
    // requested.
    root.write("config/Quorvel/Prefs", "0\n\nyes\n");
    start();
    // The server comes from QUORVEL_UPDATE_SERVER as host and port, and the URL still uses https.
    EXPECT_EQ(http.requested,
              std::vector<std::string>{"https://127.0.0.1:9/quorvel/QuorvelProUnregMess3.txt"});
    // Unanswered (refused by the scripted client): silent.
    http.deliver();
    EXPECT_TRUE(dialogs.shown().empty());
    // The menu command asks at once, whatever the flag says.
    window().commands().action(QStringLiteral("AppleUpdate"))->trigger();
    ASSERT_NE(window().updates().downloadWindow(), nullptr);
    // The image URL comes from the same environment through siteFrom, and also uses https.
    EXPECT_EQ(http.requested.back(),
              update::imageUrl(update::siteFrom(store::processEnvironment())));
    EXPECT_EQ(http.requested.back().rfind("https://", 0), 0u);
    ::unsetenv("QUORVEL_UPDATE_SERVER");
}

} // namespace
