#pragma once
// The loopback server that hands files to the web view (a custom scheme cannot feed <video>).
// URLs are http://127.0.0.1:PORT/<random token>/<percent-encoded absolute path>; only files inside the
// allowed folders are served, after the path is resolved (".." and links) and checked.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::desktop {

// Starts the server on its own thread; safe to call more than once.
void start_media_server();

// "http://127.0.0.1:PORT/TOKEN", or empty before the server runs.
std::string media_base_url();

// The texts of whole-state events (the library list), served at media_base_url() + kStateRoute + index:
// a page reads a large text from here much faster than from the app's scheme, and not through the
// main loop. The source is asked on the server's thread.
// The answer names the text's serial in kStateSerialHeader.
inline constexpr std::string_view kStateRoute = "/:state/";
inline constexpr std::string_view kStateSerialHeader = "X-Qv-State-Serial";
struct ServedState {
    std::shared_ptr<const std::string> text;  // none: no such state
    std::uint64_t serial = 0;
};
using StateSource = std::function<ServedState(std::string_view index)>;
void serve_states(StateSource source);

// Everything below `folder` may be served (the folder is resolved once, now).
void allow_media_folder(const std::filesystem::path& folder);
// One file the user picked or dropped in this session.
void allow_media_file(const std::filesystem::path& file);
// Folders whose files are never served even when an allowed folder contains them (stores, secrets, tools).
void deny_media_folder(const std::filesystem::path& folder);

// Inside `root` (the data root, with its stores, secrets and tools) only files of allowed folders that
// themselves lie inside it are served, whatever an allowed folder further up would allow.
void protect_media_root(const std::filesystem::path& root);

// The resolved file when `path` may be served.
std::optional<std::filesystem::path> resolve_media_path(const std::filesystem::path& path);

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive
};

enum class RangeAnswer { Whole, Partial, Unsatisfiable };

// Reads one "bytes=N-M", "bytes=N-" or "bytes=-N" against a file of `size` bytes; anything else
// (no header, several ranges, another unit) serves the whole file.
RangeAnswer parse_range(std::string_view header, std::uint64_t size, ByteRange& range);

// The URL path part for a file: every byte but unreserved ones and "/" percent-encoded.
std::string encode_media_path(std::string_view absolute_path);

}  // namespace qv::desktop
