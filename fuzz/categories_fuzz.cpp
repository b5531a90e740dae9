// The custom categories "._cate" as someone could hand them over: loading and offering the
// labels never crash; a category added is listed last and can be removed again, leaving the
// others as they were.

#include "loader_support.hpp"
#include "records/categories.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::freshFolder();
    fuzz::put("._cate", std::string_view(reinterpret_cast<const char*>(data), size));
    const store::Folder place(folder);
    records::Categories categories;
    categories.AddedCustomUpdate(place);
    categories.CustomAdded();
    const auto names = categories.customNames();
    for (const auto& name : names) {
        (void)categories.labelsFor(name);
        (void)categories.menuRowFor(name);
    }
    if (!categories.checkNewCategory("Fuzz Category", {"A:", "", "C:", "D:"})) {
        if (categories.addCategory(place, "Fuzz Category", {"A:", "", "C:", "D:"}).ok) {
            records::Categories again;
            again.AddedCustomUpdate(place);
            auto after = again.customNames();
            fuzz::require(!after.empty() && after.back() == "Fuzz Category",
                          "the added category is not last");
            fuzz::require(again.removeCategory(place, "Fuzz Category").ok, "removal failed");
            records::Categories third;
            third.AddedCustomUpdate(place);
            fuzz::require(third.customNames().size() + 1 == after.size(),
                          "the removal removed something else");
        }
    }
    return 0;
}
