#include "platform/qt/qt_platform.hpp"
#include "platform/scripted.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

#include <QNetworkReply>
#include <QSslSocket>

#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quorvel;
using quorvel::test::HttpAnswer;
using quorvel::test::LocalHttpServer;
using quorvel::test::TempDir;
using quorvel::test::waitFor;

namespace {

// Reads a whole downloaded file as raw bytes, so it can be compared byte for byte with the body
// the server sent.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the events of one GET reported.
struct Observed {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress; // received, announced
    // Sums the sizes of all chunks handed to the progress callback, to be compared with the final
    // received count.
    std::uint64_t chunkBytes = 0;
    std::optional<platform::HttpResult> result;
    std::optional<platform::HttpError> error;
    // True once either terminal callback has fired; every waitFor in these tests polls this.
    bool ended() const { return result || error; }

    // The callbacks capture this, so each Observed is declared before the transfer it watches and
    // is therefore destroyed after it.
    platform::Http::Events events() {
        return {[this](std::uint64_t received, std::uint64_t announced, std::string_view chunk) {
                    progress.emplace_back(received, announced);
                    chunkBytes += chunk.size();
                },
                [this](const platform::HttpResult& r) { result = r; },
                [this](const platform::HttpError& e) { error = e; }};
    }
};

class QtHttpTest : public ::testing::Test {
protected:
    TempDir dir;
    platform::QtHttp http;
};

TEST_F(QtHttpTest, WritesTheBodyWithProgressStatusAndHeaders) {
    // A 300000-byte body sent with a Content-Length header (the second argument set to false drops
    // it, as in the next test).
    HttpAnswer answer = HttpAnswer::body(300000, true, 50000);
    answer.headers.push_back({"X-Kind", "disk image"});
    LocalHttpServer server(answer);
    Observed seen;
    // No scheme: plain HTTP, as the update paths give the web site.
    auto transfer =
        http.get(server.hostPath("/Quorvel/image.dmg"), dir / "incomplete", seen.events());
    // Events are delivered only from the event loop, never synchronously from inside get(), so
    // nothing can have arrived yet.
    EXPECT_TRUE(seen.progress.empty()) << "no event from inside get()";
    ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
    ASSERT_TRUE(seen.result);
    EXPECT_FALSE(seen.error);
    EXPECT_EQ(server.requests().front(), "GET /Quorvel/image.dmg HTTP/1.1");
    const auto& r = *seen.result;
    EXPECT_EQ(r.status, 200);
    // Header lookup ignores case in the name: both "x-kind" and "content-LENGTH" find the server's
    // headers.
    EXPECT_EQ(r.header("x-kind"), "disk image");
    EXPECT_EQ(r.header("content-LENGTH"), "300000");
    EXPECT_EQ(r.announced, 300000u);
    EXPECT_EQ(r.received, 300000u);
    EXPECT_FALSE(r.brokenOff);
    EXPECT_EQ(r.file, dir / "incomplete");
    EXPECT_EQ(readFile(dir / "incomplete"), std::string(300000, 'x'));
    // The body file is created readable and writable by the owner only.
    EXPECT_EQ(test::permissionsOf(dir / "incomplete"), 0600u);
    ASSERT_GE(seen.progress.size(), 2u) << "the body comes in several chunks";
    // Each progress event reports strictly more bytes received than the one before, and every
    // event carries the announced length of 300000.
    for (size_t i = 1; i < seen.progress.size(); ++i) {
        EXPECT_GT(seen.progress[i].first, seen.progress[i - 1].first);
        EXPECT_EQ(seen.progress[i].second, 300000u);
    }
    EXPECT_EQ(seen.progress.back().first, 300000u);
    EXPECT_EQ(seen.chunkBytes, 300000u);
    // Once the result has been delivered, the transfer no longer counts as running.
    EXPECT_FALSE(transfer->running());
}

// Each case says which status, announced length and received count the result must carry. An
// answer without Content-Length announces 0. A 404 is still a result, not an error, and its page
// is written to the file. A body cut off after 20000 of 50000 bytes is reported as broken off.
TEST_F(QtHttpTest, AnswersWithoutLengthErrorStatusesAndBrokenTransfers) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        int status;
        std::uint64_t announced, received;
        bool brokenOff;
    };
    HttpAnswer notFound = HttpAnswer::body(120);
    notFound.statusLine = "HTTP/1.1 404 Not Found";
    HttpAnswer broken = HttpAnswer::body(50000);
    broken.breakAfter = 20000;
    const Case cases[] = {
        {"no Content-length", HttpAnswer::body(20000, false), 200, 0, 20000, false},
        {"404 with a page", notFound, 404, 120, 120, false},
        {"broken off", broken, 200, 50000, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.answer);
        Observed seen;
        const auto body = dir / c.name;
        auto transfer = http.get(server.url("/f"), body, seen.events());
        ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
        ASSERT_TRUE(seen.result) << (seen.error ? seen.error->text : "");
        EXPECT_EQ(seen.result->status, c.status);
        EXPECT_EQ(seen.result->announced, c.announced);
        EXPECT_EQ(seen.result->received, c.received);
        EXPECT_EQ(seen.result->brokenOff, c.brokenOff);
        // In every case the file on disk holds exactly the bytes counted as received.
        EXPECT_EQ(std::filesystem::file_size(body), c.received);
    }
}

TEST_F(QtHttpTest, RefusedConnectionAndUncreatableFileReportErrors) {
    {
        Observed seen;
        const std::string url =
            "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/x";
        auto transfer = http.get(url, dir / "refused", seen.events());
        ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
        ASSERT_TRUE(seen.error);
        EXPECT_FALSE(seen.result);
        EXPECT_EQ(seen.error->code, 1); // connection refused
        EXPECT_FALSE(seen.error->text.empty());
        // A failed connection reports no progress at all before the error.
        EXPECT_TRUE(seen.progress.empty());
    }
    {
        // A folder where the file should go.
        LocalHttpServer server(HttpAnswer::body(10));
        std::filesystem::create_directories(dir / "incomplete");
        Observed seen;
        auto transfer = http.get(server.url("/x"), dir / "incomplete", seen.events());
        // Even a file that cannot be created is reported from the event loop, not from inside
        // get().
        EXPECT_FALSE(seen.ended()) << "reported from the event loop";
        ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code, platform::HttpError::kFileError);
        // The file is opened before the request goes out, so a file error means the server never
        // sees a request.
        EXPECT_TRUE(server.requests().isEmpty()) << "no request without a file";
    }
}

TEST_F(QtHttpTest, LimitsStopTheTransferAndSayWhy) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        platform::HttpRequest request;
        platform::HttpStop stopped;
        std::uint64_t atMost; // body bytes taken
    };
    // An empty file path in the request keeps the body in memory. The limit is a maximum number of
    // body bytes, and the optional timeout is in milliseconds.
    const auto inMemory = [](std::uint64_t max, int timeoutMs = 0) {
        return platform::HttpRequest{"", {}, max, timeoutMs};
    };
    // Worked limits: an endless stream into memory stops TooLarge within 65536 bytes. A 2^40-byte
    // announcement against a 1 MiB limit stops before any body is taken. A slow stream with a 300
    // ms timeout stops TimedOut within 100 bytes. An endless stream into a file stops at 3 << 20 =
    // 3145728 bytes. A 5000-byte body with a limit of exactly 5000 completes normally.
    const Case cases[] = {
        {"endless, into memory", HttpAnswer::streamed(-1, std::nullopt), inMemory(65536),
         platform::HttpStop::TooLarge, 65536},
        {"more announced than allowed", HttpAnswer::streamed(-1, qint64(1) << 40),
         inMemory(1 << 20), platform::HttpStop::TooLarge, 0},
        {"slow drip", HttpAnswer::streamed(5000, std::nullopt, 20, 1), inMemory(1 << 20, 300),
         platform::HttpStop::TimedOut, 100},
        {"endless, into a file", HttpAnswer::streamed(-1, std::nullopt),
         platform::HttpRequest{"", dir / "endless", 3 << 20, 0}, platform::HttpStop::TooLarge,
         3 << 20},
        {"within the limits", HttpAnswer::body(5000), inMemory(5000), platform::HttpStop::None,
         5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.answer);
        Observed seen;
        platform::HttpRequest request = c.request;
        request.url = server.url("/f");
        auto transfer = http.start(request, seen.events());
        // A 5000 ms wait leaves the timeout and large-stream cases time to reach their stop.
        ASSERT_TRUE(waitFor([&] { return seen.ended(); }, 5000));
        ASSERT_TRUE(seen.result) << (seen.error ? seen.error->text : "");
        EXPECT_EQ(seen.result->stopped, c.stopped);
        // Any stop reason also marks the result as broken off; only HttpStop::None leaves it
        // whole.
        EXPECT_EQ(seen.result->brokenOff, c.stopped != platform::HttpStop::None);
        EXPECT_LE(seen.result->received, c.atMost);
        if (request.file.empty()) {
            // For an in-memory request, the body holds exactly the received bytes.
            EXPECT_EQ(seen.result->body.size(), seen.result->received);
        } else {
            EXPECT_EQ(std::filesystem::file_size(request.file), seen.result->received);
        }
        EXPECT_FALSE(transfer->running());
    }
}

TEST_F(QtHttpTest, TheFileIsNewNeverALinkAndTheFirstFailedWriteEndsIt) {
    // A link planted where the file goes: an error, the link's target untouched.
    dir.write("target", "mine");
    std::filesystem::create_symlink(dir / "target", dir / "planted");
    LocalHttpServer server(HttpAnswer::body(20000));
    // Both the planted link and the existing regular file are refused, so the download file has to
    // be new, not merely a non-link.
    for (const char* name : {"planted", "target"}) {
        Observed seen;
        auto transfer = http.get(server.url("/x"), dir / name, seen.events());
        ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
        ASSERT_TRUE(seen.error) << name;
        EXPECT_EQ(seen.error->code, platform::HttpError::kFileError);
    }
    // The link's target keeps its content, and no request was sent for either attempt.
    EXPECT_EQ(dir.read("target"), "mine");
    EXPECT_TRUE(server.requests().isEmpty());

    // A file that cannot grow past 100000 bytes (as on a full disk).
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored, so exceeding the file-size limit makes the write fail instead of killing
    // the test process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The process may grow a file to at most 100000 bytes, so writes beyond that fail.
    small.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    LocalHttpServer big(HttpAnswer::streamed(-1, std::nullopt));
    Observed seen;
    auto transfer = http.get(big.url("/x"), dir / "full", seen.events());
    const bool ended = waitFor([&] { return seen.ended(); }, 5000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(seen.result);
    // The first failed write ends the transfer as a result stopped with WriteFailed, not as an
    // error, having received no more than the limit.
    EXPECT_EQ(seen.result->stopped, platform::HttpStop::WriteFailed);
    EXPECT_LE(seen.result->received, 100000u);
}

TEST_F(QtHttpTest, RedirectsStayOnTheHostAndNeverDropToPlainHttp) {
    const auto tls = test::TlsIdentity::make(dir.path(), "127.0.0.1");
    // The client trusts the test certificate, so the secure local server can be reached over TLS.
    http.trustForTests({tls.certificate});
    LocalHttpServer plain(HttpAnswer::body(100));
    LocalHttpServer secure(HttpAnswer::body(200), tls);
    struct Case {
        const char* name;
        LocalHttpServer& server;
        QByteArray location;
        std::optional<std::uint64_t> received; // nullopt: refused
    };
    const QByteArray other =
        QByteArray::fromStdString("http://localhost:" + std::to_string(plain.port()) + "/y");
    // Redirects on the same host are followed, including an upgrade from plain to https. A
    // redirect to another host, or from https down to plain http, is refused with
    // kRedirectRefused.
    const Case cases[] = {
        {"same host, a path", plain, "/y", 100},
        {"same host, plain to https", plain, QByteArray::fromStdString(secure.url("/y")), 200},
        {"another host", plain, other, std::nullopt},
        {"https to plain http", secure, QByteArray::fromStdString(plain.url("/y")), std::nullopt},
    };
    // Gives each case its own numbered file, because the client refuses a path that already
    // exists.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.server.setAnswer("/r", HttpAnswer::redirect(c.location));
        Observed seen;
        auto transfer = http.start({c.server.url("/r"), dir / std::to_string(++n)}, seen.events());
        ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
        if (c.received) {
            ASSERT_TRUE(seen.result) << (seen.error ? seen.error->text : "");
            EXPECT_EQ(seen.result->status, 200);
            EXPECT_EQ(seen.result->received, *c.received);
        } else {
            ASSERT_TRUE(seen.error);
            EXPECT_EQ(seen.error->code, platform::HttpError::kRedirectRefused);
        }
    }
    // A certificate not trusted: no answer at all.
    const auto stranger = test::TlsIdentity::make(dir.path(), "stranger");
    LocalHttpServer untrusted(HttpAnswer::body(10), stranger);
    Observed seen;
    auto transfer = http.start({untrusted.url("/x"), {}}, seen.events());
    ASSERT_TRUE(waitFor([&] { return seen.ended(); }));
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->code, QNetworkReply::SslHandshakeFailedError);
    // Trusted, but made out to another name than the host asked for: refused all the same.
    http.trustForTests({tls.certificate, stranger.certificate});
    LocalHttpServer misnamed(HttpAnswer::body(10), stranger);
    Observed again;
    auto second = http.start({misnamed.url("/x"), {}}, again.events());
    ASSERT_TRUE(waitFor([&] { return again.ended(); }));
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code, QNetworkReply::SslHandshakeFailedError);
}

TEST_F(QtHttpTest, CancelledOrDestroyedTransfersRaiseNothingMore) {
    LocalHttpServer server(HttpAnswer::body(400000, true, 20000));
    Observed seen;
    std::unique_ptr<platform::HttpTransfer> transfer;
    // Destroyed from inside its own first progress event, as a window closing would.
    auto events = seen.events();
    auto progress = events.progress;
    // The wrapped callback records the event and then destroys the transfer from inside it, while
    // the transfer is still delivering that event.
    events.progress = [&, progress](std::uint64_t r, std::uint64_t a, std::string_view c) {
        progress(r, a, c);
        transfer.reset();
    };
    transfer = http.get(server.url("/big"), dir / "big", events);
    ASSERT_TRUE(waitFor([&] { return !seen.progress.empty(); }));
    // A condition that never holds just runs the event loop for 300 ms, giving any late event time
    // to show up.
    waitFor([] { return false; }, 300);
    // Exactly the one progress event that destroyed the transfer arrives, and no result or error
    // follows.
    EXPECT_EQ(seen.progress.size(), 1u);
    EXPECT_FALSE(seen.ended());

    Observed second;
    auto other = http.get(server.url("/big"), dir / "big2", second.events());
    // cancel() stops the transfer at once, and afterwards not even a progress event is delivered.
    other->cancel();
    EXPECT_FALSE(other->running());
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(second.ended());
    EXPECT_TRUE(second.progress.empty());
}

TEST(HttpUrl, SchemeIsAddedOnlyWhenMissingAndTlsIsAvailable) {
    // HTTPS needs a TLS backend of Qt Network at run time.
    EXPECT_TRUE(QSslSocket::supportsSsl());
    EXPECT_EQ(platform::withScheme("www.example.com/Quorvel/x.dmg"),
              "http://www.example.com/Quorvel/x.dmg");
    EXPECT_EQ(platform::withScheme("https://example.com/a"), "https://example.com/a");
    EXPECT_EQ(platform::withScheme("127.0.0.1:8080/a://b"), "http://127.0.0.1:8080/a://b");
}

TEST(ScriptedHttpTest, DeliversChunksToTheFileAndRefusesUnknownUrls) {
    TempDir dir;
    platform::ScriptedHttp http;
    // Scripted answers are keyed by the exact URL string; here a 200 with Content-Length 6 and two
    // chunks, "abc" and "def".
    http.responses["a/x"] = {200, {{"Content-Length", "6"}}, {"abc", "def"}, false, {}};
    Observed seen, refused;
    auto t1 = http.get("a/x", dir / "x", seen.events());
    auto t2 = http.get("b/y", dir / "y", refused.events());
    EXPECT_FALSE(seen.ended());
    // Nothing happens until deliver(), which here finishes both pending transfers and returns 2.
    EXPECT_EQ(http.deliver(), 2);
    ASSERT_TRUE(seen.result);
    // Each chunk yields one progress event with the running total and the announced length taken
    // from Content-Length.
    EXPECT_EQ(seen.progress,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 6}, {6, 6}}));
    EXPECT_EQ(readFile(dir / "x"), "abcdef");
    ASSERT_TRUE(refused.error);
    // An unknown URL ends in an error with the same code 1 the Qt client gives for a refused
    // connection.
    EXPECT_EQ(refused.error->code, 1);
    // Every requested URL is recorded in order, including the refused one.
    EXPECT_EQ(http.requested, (std::vector<std::string>{"a/x", "b/y"}));
}

} // namespace
