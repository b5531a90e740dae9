// quorvel-cli health: the password health of the signed-in user's entries (weak, reused and
// empty passwords), as the window's "Password Health" dialog lists it. Nothing is written.

#include "health/health.hpp"
#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "records/record_book.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli health -u USER [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli health -u USER [--json]\n\n"
    "Lists USER's entries whose password is weak (with the estimator's score, 0 to 4, and a\n"
    "hint), used by other entries too (naming them), or empty. Only values that are passwords\n"
    "count: the value labelled \"Password:\", or value 2 of a custom category. Passwords are\n"
    "never printed.\n\n"
    "  --json  prints {\"checked\": N, \"entries\": [{\"title\": T, \"category\": C,\n"
    "          \"weak\": {\"score\": S, \"hint\": H} or null, \"reused_with\": [T, ...],\n"
    "          \"empty\": true|false}, ...]}\n\n"
    "Exit status: 0 on success (also when problems are listed), 1 when signing in fails, 2 on\n"
    "wrong usage.\n";

// This command does its own parsing and signing in rather than using a check/act pair; it accepts
// no options beyond the common ones, and it only reads the entries.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Context ctx("health", kUsage, out, err);
    // A parse failure returns kExitUsage directly rather than going through ctx.
    if (!ctx.parse(args)) {
        return kExitUsage;
    }
    users::Session* session = ctx.signIn();
    if (session == nullptr) {
        // A failed sign-in returns whatever exit code ctx holds.
        return ctx.exitCode();
    }
    const health::HealthReport report = health::checkHealth(session->records().entries());
    if (ctx.json()) {
        out << "{\"checked\": " << report.checked << ", \"entries\": [";
        // first decides whether a comma goes before an object: "[A, B]", and "[]" when nothing is
        // found.
        bool first = true;
        for (const health::Finding& f : report.findings) {
            out << (first ? "" : ", ") << "{\"title\": " << jsonString(f.title)
                << ", \"category\": " << jsonString(f.category) << ", \"weak\": ";
            first = false;
            // A finding that is not weak writes null in place of the score object.
            if (f.weak) {
                out << "{\"score\": " << f.weak->score << ", \"hint\": " << jsonString(f.weak->hint)
                    << "}";
            } else {
                out << "null";
            }
            out << ", \"reused_with\": [";
            for (size_t i = 0; i < f.reusedWith.size(); ++i) {
                out << (i ? ", " : "") << jsonString(f.reusedWith[i]);
            }
            out << "], \"empty\": " << (f.empty ? "true" : "false") << "}";
        }
        out << "]}\n";
        return kExitOk;
    }
    // The counts cover every checked password; only the entries with a problem are listed after
    // this line.
    out << report.checked << " passwords checked: " << report.weakCount << " weak, "
        << report.reusedCount << " reused, " << report.emptyCount << " empty.\n";
    for (const health::Finding& f : report.findings) {
        // Text output passes titles through printable, while JSON relies on jsonString for
        // escaping.
        out << printable(f.title) << " (" << printable(f.category) << ")\n";
        if (f.empty) {
            out << "  empty password\n";
        }
        if (f.weak) {
            out << "  weak: " << health::scoreName(f.weak->score) << " (score " << f.weak->score
                << " of 4). " << f.weak->hint << "\n";
        }
        if (!f.reusedWith.empty()) {
            out << "  reused in: ";
            for (size_t i = 0; i < f.reusedWith.size(); ++i) {
                out << (i ? ", " : "") << printable(f.reusedWith[i]);
            }
            out << "\n";
        }
    }
    // Findings do not change the exit status; it is 0 whether or not problems were listed.
    return kExitOk;
}

const Registration registration{Command{"health", "weak, reused and empty passwords", kHelp, &run}};

} // namespace

} // namespace quorvel::cli
