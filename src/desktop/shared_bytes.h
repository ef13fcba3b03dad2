#pragma once
// A shared text as GBytes without a copy: the text lives until the last reader of the bytes is done.
#include <glib.h>

#include <memory>
#include <string>

namespace qv::desktop {

inline GBytes* shared_bytes(std::shared_ptr<const std::string> text) {
    auto* owned = new std::shared_ptr<const std::string>(std::move(text));
    return g_bytes_new_with_free_func(
        (*owned)->data(), (*owned)->size(),
        [](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }, owned);
}

}  // namespace qv::desktop
