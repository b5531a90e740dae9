// quorvel-cli print, run as the program it is (it needs Qt's printing, which the core tests do
// not link).

#include "print/print_text.hpp"
#include "support/temp_dir.hpp"
#include "users/session.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace quorvel;

namespace {

// canonical resolves /proc/self/exe to the running test binary; two parent_path calls climb from
// build/tests/print_tests to build before adding src/quorvel-cli.
std::filesystem::path cliProgram() {
    // The tests run from the build tree: build/tests/print_tests and build/src/quorvel-cli.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src" /
           "quorvel-cli";
}

struct Ran {
    int code;
    std::string out;
};

// Runs a shell command, collects everything it writes to stdout and returns its exit code, or -1
// when the process did not exit normally, for example when a signal ended it.
Ran run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        out.append(buffer, n);
    }
    // release() takes the stream out of the unique_ptr so its deleter does not call pclose a
    // second time; the status pclose returns is then decoded with WIFEXITED and WEXITSTATUS.
    const int status = ::pclose(pipe.release());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Splits text into words on blanks, LF, CR and form feed, so that layout differences between
// pdftotext output and the composed CR-ended text do not count.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The space appended to the text flushes the last word; runs of separators push no empty
    // words.
    for (char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\f') {
            if (!word.empty()) {
                out.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

TEST(CliPrint, WritesTheComposedTextIntoAnOwnerOnlyPdf) {
    test::TempDir dir;
    const auto data = dir / "data";
    std::string expected;
    {
        users::Session session{store::Folder(data)};
        std::filesystem::create_directories(data);
        // The steps run in order: load the installation, create the account, sign in and index the
        // user's data, before any entry is saved.
        ASSERT_TRUE(session.installation().LoadQuorvel().ok);
        ASSERT_EQ(session.installation().createAccount("ann", "pw 1", "pw 1").status,
                  users::CreateStatus::Created);
        ASSERT_TRUE(session.login("ann", "pw 1"));
        ASSERT_TRUE(session.records().IndexData(session.user()).ok);
        // Twelve entries, which is the count the program's success message must report.
        for (int i = 0; i < 12; ++i) {
            const std::string n = std::to_string(i);
            records::Entry e{"Entry " + n,
                             "WebSites",
                             {"user" + n, "secret" + n, "site" + n + ".example", "note " + n},
                             {"Username:", "Password:", "Website Address:", "Notes:"}};
            ASSERT_TRUE(session.records().SavePassword(session.user(), e).ok);
        }
        const auto& categories = session.installation().categories();
        const auto rows = print::listedRows(session.records(), "All");
        expected = print::composePrintText(session.records(), categories, rows,
                                           print::firstShown(session.records(), categories, rows));
    }
    const auto pdf = dir / "ann.pdf";
    const std::string cli = cliProgram().string();
    // Paths are wrapped in single quotes so the temporary folder's path reaches the program as one
    // argument.
    const std::string base = "'" + cli + "' print --data-dir '" + data.string() + "' -u ann";
    const auto errors = dir / "errors";
    // The password goes in on stdin through printf; stderr goes to a file so a failing exit code
    // can show its text.
    const Ran ok = run("printf 'pw 1\\n' | " + base + " --pdf '" + pdf.string() + "' 2>'" +
                       errors.string() + "'");
    ASSERT_EQ(ok.code, 0) << dir.read("errors");
    EXPECT_EQ(ok.out, "12 entries written to " + pdf.string() + "\n");
    // The PDF is created with mode 0600, owner-only like the data it holds.
    EXPECT_EQ(test::permissionsOf(pdf), 0600u);
    const Ran text = run("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
    // Compared as word sequences, since pdftotext lays out lines and pages its own way.
    EXPECT_EQ(words(text.out), words(expected));

    // A wrong password ("pw" instead of "pw 1") must make the program exit with 1 and leave no PDF
    // behind.
    const Ran wrong =
        run("printf 'pw\\n' | " + base + " --pdf '" + (dir / "x.pdf").string() + "' 2>&1");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf"));
    // Without --data-dir and --pdf the program exits with 2, a different code from the
    // wrong-password case.
    EXPECT_EQ(run("'" + cli + "' print -u ann 2>/dev/null").code, 2);
}

} // namespace
