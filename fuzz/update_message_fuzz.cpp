// The update server's message file: any content gives a question only when its second-to-last
// line is the prompt, and then the question is that line as written.

#include "loader_support.hpp"
#include "text/text.hpp"
#include "update/update_check.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const auto lines = text::splitLines(content);
    const auto question = update::updateQuestion(lines);
    if (question) {
        fuzz::require(lines.size() >= 2 && *question == lines[lines.size() - 2],
                      "the question is not the second-to-last line");
        fuzz::require(text::equalsIgnoreCase(*question, update::kPrompt),
                      "the question is not the prompt");
    }
    return 0;
}
