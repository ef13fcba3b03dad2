/*
 * Reads GTK's interface font setting and turns its family names into a style sheet that sets one
 * CSS custom property. Pango splits the families from the size and style, then css_font_families
 * trims and quotes each name. A missing setting or an empty family list gives an empty string
 * instead of a rule.
 */
#include "desktop/interface_font.h"

#include <gtk/gtk.h>

namespace qv::desktop {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A CSS string: quotes and backslashes escaped, control characters dropped, so no name can end the
// string or the rule it sits in.
std::string css_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // The cast matters where char is signed: bytes of UTF-8 names above 0x7f would be negative
        // and dropped as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string css_font_families(std::string_view pango_families) {
    std::string list;
    while (!pango_families.empty()) {
        const auto comma = pango_families.find(',');
        // Without a comma, find gives npos and substr takes the whole rest. "Cantarell,, Noto
        // Sans" yields two quoted names, the blank one being skipped.
        const std::string_view family = trimmed(pango_families.substr(0, comma));
        pango_families =
            comma == std::string_view::npos ? std::string_view() : pango_families.substr(comma + 1);
        if (family.empty()) continue;
        if (!list.empty()) list += ", ";
        list += css_string(family);
    }
    return list;
}

std::string interface_font_style_sheet() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return {};
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (!name) return {};
    PangoFontDescription* description = pango_font_description_from_string(name);
    g_free(name);
    const char* families = pango_font_description_get_family(description);
    // The family pointer belongs to the description, so the list is built before that is freed.
    const std::string list = css_font_families(families ? families : "");
    pango_font_description_free(description);
    return list.empty() ? std::string() : ":root { --desktop-font: " + list + "; }";
}

}  // namespace qv::desktop
