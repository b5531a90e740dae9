/*
 * Runs encrypt and decrypt over their file arguments. Each positional becomes a batch item named
 * after its file, the target comes from the places and the options, and the signed-in user's
 * document key is made before the session signs out. The batch then runs under an InterruptGuard
 * that turns SIGINT and SIGTERM into a shared flag the batch is given, while a callback reports
 * each file as it finishes, as a line or as one element of a JSON array. The exit code is 130 on
 * an interrupt, else 0 or 1 from the batch outcome.
 */
#include "cli/documents.hpp"

#include "cli/context.hpp"
#include "crypt/document_cipher.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>

namespace quorvel::cli {

namespace {

// The usual shell code for a stop by SIGINT (128 + 2), returned also when SIGTERM stopped the run.
constexpr int kExitInterrupted = 130;

std::atomic<bool> g_interrupted{false};

// Sets only the flag; runBatch, given its address, checks it between pieces of a file.
extern "C" void onInterrupt(int) {
    g_interrupted.store(true);
}

// Ctrl-C and termination stop the run between two pieces of a file, so that its temporary
// file is removed and no source is lost; the handlers are restored afterwards.
class InterruptGuard {
public:
    InterruptGuard() {
        // Cleared at each construction, so an interrupt left from an earlier run does not cancel
        // this one.
        g_interrupted = false;
        // sa_flags stays zero and the mask is empty, so no other signal is blocked while the
        // handler runs.
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    // Puts back the previous handlers when runDocumentCommand returns, so Ctrl-C afterwards acts
    // as it did before.
    ~InterruptGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

} // namespace

// --keep-source is in the one list both commands use; decrypt refuses it in checkDocumentCommand.
std::vector<Option> documentOptions() {
    return {{"--output-dir", true, false, "-o"}, {"--keep-source"}};
}

int checkDocumentCommand(Context& ctx) {
    if (ctx.name() == "decrypt" && ctx.args().has("--keep-source")) {
        return ctx.usageError("--keep-source is for encrypt (decrypt never moves its files)");
    }
    return kExitOk;
}

int runDocumentCommand(Context& ctx, crypt::Direction direction) {
    std::ostream& out = ctx.out();
    const bool encipher = direction == crypt::Direction::Encipher;
    // A missing file is reported with the others.
    std::vector<crypt::BatchItem> items;
    for (const std::string& file : ctx.args().positionals()) {
        // The second field is the bare file name, e.g. "docs/a.txt" gives "a.txt", the name the
        // output is written under.
        items.push_back({file, std::filesystem::path(file).filename().string()});
    }
    users::Session* session = ctx.session();
    crypt::BatchTarget target =
        encipher ? crypt::encipherTarget(ctx.places()) : crypt::decipherTarget(ctx.places());
    if (auto dir = ctx.args().value("--output-dir")) {
        target.outputFolder = *dir;
    }
    if (ctx.args().has("--keep-source")) {
        // Without a trash the source file is left in place.
        target.trash.reset();
    }
    // The key is made from the user before signOut; from here on only key is used, not the
    // session.
    const crypt::DocumentKey key(*session->user());
    session->signOut();

    InterruptGuard guard;
    bool first = true;
    if (ctx.json()) {
        out << "[";
    }
    const crypt::BatchResult result =
        crypt::runBatch(direction, key, items, target, &g_interrupted, {},
                        [&](std::size_t i, const crypt::FileResult& r) {
                            const std::string& file = items[i].path;
                            if (!r.message.empty()) {
                                ctx.note(file + ": " + r.message);
                            }
                            const bool placed = !r.output.empty();
                            if (ctx.json()) {
                                // first picks the separator, giving "[\n  {...},\n  {...}\n]" for
                                // two files.
                                out << (first ? "\n  " : ",\n  ")
                                    << "{\"file\": " << jsonString(file);
                                if (placed) {
                                    out << ", \"output\": " << jsonString(r.output.string());
                                }
                                if (!r.message.empty()) {
                                    out << ", \"error\": " << jsonString(r.message);
                                }
                                out << "}";
                            } else if (placed) {
                                out << r.output.string() << "\n";
                            }
                            first = false;
                        });
    if (ctx.json()) {
        // An empty run prints "[]"; otherwise the closing bracket goes on its own line.
        out << (first ? "]\n" : "\n]\n");
    }
    if (result.cancelled) {
        ctx.note(encipher ? "stopped; the file being encrypted was left as it was"
                          : "stopped; the file being decrypted was not written");
        return kExitInterrupted;
    }
    // Any file that failed makes the outcome not ok, so the exit is 1 even though the other files
    // were still done.
    return result.outcome.ok ? kExitOk : kExitFailure;
}

} // namespace quorvel::cli
