#pragma once
// The desktop's interface font handed to the pages as the CSS custom property --desktop-font. The
// pages' own stack falls back to system-ui without it; a named family is resolved far quicker by the
// web view than system-ui, whose lookups cost tens of milliseconds whenever cards first show.
#include <string>
#include <string_view>

namespace qv::desktop {

// A Pango family list ("Cantarell,Noto Sans") as a CSS font-family list of quoted names; empty
// when it names none.
std::string css_font_families(std::string_view pango_families);

// The user style sheet setting --desktop-font from GTK's "gtk-font-name"; empty when GTK names no
// family. Main thread only.
std::string interface_font_style_sheet();

}  // namespace qv::desktop
