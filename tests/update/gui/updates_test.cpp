#include "app/dialog_host.hpp"
#include "platform/qt/qt_platform.hpp"
#include "support/gui_fixture.hpp"
#include "support/http_server.hpp"
#include "update/gui/updates.hpp"
#include "update/update_check.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <cstdlib>

using namespace quorvel;
using quorvel::test::HttpAnswer;
using quorvel::test::LocalHttpServer;
using quorvel::test::TempDir;
using quorvel::test::waitFor;

namespace {

// The update check against a server on 127.0.0.1, through the real HTTP client.
class UpdatesTest : public ::testing::Test {
protected:
    UpdatesTest() {
        places.current = root / "data";
        places.data = root / "config";
        places.desktop = root / "Desktop";
        places.trash = root / "Trash";
        places.temp = root / "tmp";
        std::filesystem::create_directories(places.desktop);
    }
    ~UpdatesTest() override {
        EXPECT_TRUE(dialogs.unexpected().empty());
        EXPECT_TRUE(dialogs.allAnswersUsed());
    }

    update::gui::Updates& updates(const LocalHttpServer& server) { return updates(server.port()); }
    update::gui::Updates& updates(quint16 port) {
        const std::string host127 = "127.0.0.1:" + std::to_string(port);
        updates_ = std::make_unique<update::gui::Updates>(http, host, places,
                                                          update::Site{host127, host127}, &window);
        QObject::connect(updates_.get(), &update::gui::Updates::downloadEnded,
                         [this] { ended = true; });
        return *updates_;
    }
    bool onDesktop(const char* name) { return std::filesystem::exists(places.desktop / name); }
    bool incompleteLeft() { return std::filesystem::exists(update::incompleteFile(places.trash)); }

    TempDir root;
    store::Places places;
    platform::ScriptedDialogs dialogs;
    app::DialogHost host{dialogs};
    platform::QtHttp http;
    QWidget window;
    std::unique_ptr<update::gui::Updates> updates_;
    bool ended = false;
};

TEST_F(UpdatesTest, DownloadsByTheAnnouncedLength) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        const char* message;
        bool image;
    };
    const Case cases[] = {
        {"9999 announced", HttpAnswer::body(9999), "No New Updates are available", false},
        {"10000 announced", HttpAnswer::body(10000, true, 3000), " Download Complete", true},
        {"no Content-length", HttpAnswer::body(50000, false), "No New Updates are available",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(places.desktop);
        std::filesystem::create_directories(places.desktop);
        dialogs.clear();
        ended = false;
        LocalHttpServer server(c.answer);
        auto& u = updates(server);
        u.AppleUpdate_Action();
        ASSERT_NE(u.downloadWindow(), nullptr);
        EXPECT_TRUE(u.downloadWindow()->isVisible());
        ASSERT_TRUE(waitFor([&] { return ended; }));
        EXPECT_EQ(server.requests().front(), "GET /Quorvel/QuorvelProUnreg1_3.dmg HTTP/1.1");
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{c.message});
        waitFor([&] { return u.downloadWindow() == nullptr; }, 500);
        EXPECT_EQ(u.downloadWindow(), nullptr) << "the window closed";
        EXPECT_EQ(onDesktop("QuorvelProUnreg1_3.dmg"), c.image);
        if (c.image) {
            EXPECT_EQ(std::filesystem::file_size(places.desktop / "QuorvelProUnreg1_3.dmg"),
                      10000u);
        }
        EXPECT_FALSE(incompleteLeft());
    }
}

TEST_F(UpdatesTest, RefusedAndBrokenTransfersLeaveTheWindowOpenAndNothingOnTheDesktop) {
    {
        // Nothing listens on the web site's port.
        auto& u = updates(LocalHttpServer::closedPort());
        u.AppleUpdate_Action();
        ASSERT_TRUE(waitFor([&] { return ended; }));
        ASSERT_NE(u.downloadWindow(), nullptr);
        EXPECT_EQ(u.downloadWindow()->resultStat()->text(), QStringLiteral("Socket Error: 1"));
        EXPECT_TRUE(dialogs.messages().empty()) << "no message box";
        EXPECT_FALSE(incompleteLeft());
        u.downloadWindow()->close();
    }
    {
        ended = false;
        HttpAnswer broken = HttpAnswer::body(50000, true, 5000);
        broken.breakAfter = 15000;
        LocalHttpServer server(broken);
        auto& u = updates(server);
        u.AppleUpdate_Action();
        ASSERT_TRUE(waitFor([&] { return ended; }));
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{std::string(update::kInterrupted)});
        ASSERT_NE(u.downloadWindow(), nullptr) << "the total was not reached";
        EXPECT_FALSE(onDesktop("QuorvelProUnreg1_3.dmg"));
        EXPECT_FALSE(incompleteLeft());
    }
}

TEST_F(UpdatesTest, TheMessageFileOffersTheDownloadInTheServersWording) {
    const std::string lower = "a new update is available, download it now?";
    HttpAnswer answer;
    answer.chunks = {QByteArray::fromStdString("Quorvel Pro\n" + lower + "\nthanks\n")};
    LocalHttpServer server(answer);
    auto& u = updates(server);
    dialogs.answerYesNo(platform::kNo);
    u.startUpCheck();
    ASSERT_TRUE(waitFor([&] { return !dialogs.shown().empty(); }));
    EXPECT_EQ(server.requests().front(), "GET /quorvel/QuorvelProUnregMess3.txt HTTP/1.1");
    EXPECT_EQ(dialogs.shown()[0].kind, "yesno");
    EXPECT_EQ(dialogs.shown()[0].text, lower);
    EXPECT_EQ(u.downloadWindow(), nullptr) << "No: nothing downloaded";
    EXPECT_EQ(u.messageLines().size(), 3u);

    // The prompt as the last line offers nothing.
    answer.chunks = {QByteArray::fromStdString("Quorvel Pro\n" + lower + "\n")};
    LocalHttpServer last(answer);
    auto& again = updates(last);
    again.startUpCheck();
    ASSERT_TRUE(waitFor([&] { return !again.busy(); }));
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

// An Http that must not be used.
class NoHttp : public platform::Http {
public:
    std::unique_ptr<platform::HttpTransfer> get(std::string_view url, const std::filesystem::path&,
                                                Events) override {
        ADD_FAILURE() << "unexpected request for " << url;
        return nullptr;
    }
};

class StartUpCheckTest : public test::GuiTest {};

TEST_F(StartUpCheckTest, TheUpdateFlagDecidesWhetherAnyRequestIsMade) {
    ::setenv("QUORVEL_UPDATE_SERVER", "127.0.0.1:9", 1);
    std::filesystem::create_directories(places.data);
    root.write("config/Quorvel/Prefs", "0\n\nno\n");
    {
        NoHttp none;
        app::Quorvel w(places, dialogs, services, none);
        w.open();
        QApplication::processEvents();
        // "Check for Updates.." is another matter: it asks at once.
    }
    root.write("config/Quorvel/Prefs", "0\n\nyes\n");
    start();
    EXPECT_EQ(http.requested,
              std::vector<std::string>{"http://127.0.0.1:9/quorvel/QuorvelProUnregMess3.txt"});
    // Unanswered (refused by the scripted client): silent.
    http.deliver();
    EXPECT_TRUE(dialogs.shown().empty());
    window().commands().action(QStringLiteral("AppleUpdate"))->trigger();
    ASSERT_NE(window().updates().downloadWindow(), nullptr);
    EXPECT_EQ(http.requested.back(),
              std::string(::getenv("QUORVEL_WEB_SITE") != nullptr ? ::getenv("QUORVEL_WEB_SITE")
                                                                  : "www.plenwick.com") +
                  "/Quorvel/QuorvelProUnreg1_3.dmg");
    ::unsetenv("QUORVEL_UPDATE_SERVER");
}

} // namespace
