/*
 * Checks a table of font family lists against the CSS text made from them, including blank names
 * and names that need escaping.
 */
#include "desktop/interface_font.h"

#include <gtest/gtest.h>

namespace qv::desktop {
namespace {

TEST(InterfaceFont, PangoFamiliesBecomeQuotedCssNamesThatCannotLeaveTheirString) {
    // The newline in the last case is dropped, and its braces stay inside the quotes.
    const struct {
        const char* families;
        const char* css;
    } cases[] = {
        {"Cantarell", R"("Cantarell")"},
        {"Noto Sans, DejaVu Sans ,", R"("Noto Sans", "DejaVu Sans")"},
        {" , ", ""},
        {"", ""},
        {R"(Odd "Name" \ Font)", R"("Odd \"Name\" \\ Font")"},
        {"Line\nBreak; } body { color: red", R"("LineBreak; } body { color: red")"},
    };
    for (const auto& c : cases) EXPECT_EQ(css_font_families(c.families), c.css) << c.families;
}

}  // namespace
}  // namespace qv::desktop
