/*
 * Exercises the local media server from range parsing and path scope to real answers over
 * loopback, then the permissions of windows and pages and the autostart entry. Pure functions are
 * checked with tables, while the path, server and autostart tests work in temporary folders named
 * after the process id. Folder permissions are set through free functions, not on an object, so
 * each media test allows folders under a root of its own. Within the scope test the order of those
 * calls matters, because each one changes what the next lookup may open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop/acl.h"
#include "desktop/autostart.h"
#include "desktop/media_server.h"
#include "net/http_client.h"

namespace qv::desktop {
namespace {

namespace fs = std::filesystem;

TEST(MediaServer, RangeHeaders) {
    struct Row {
        const char* header;
        std::uint64_t size;
        RangeAnswer answer;
        std::uint64_t start, end;
    };
    // Both ends are inclusive and the end is cut to the last byte: of 100 bytes, "bytes=90-500"
    // gives 90 to 99. A suffix counts back from the end, so "bytes=-10" starts at 100 - 10 = 90,
    // and one longer than the file starts at 0. Other units, letters and several ranges are
    // ignored in favour of the whole file; a range that holds no byte is unsatisfiable.
    const Row rows[] = {
        {"", 100, RangeAnswer::Whole, 0, 0},
        {"bytes=0-9", 100, RangeAnswer::Partial, 0, 9},
        {"bytes=90-", 100, RangeAnswer::Partial, 90, 99},
        {"bytes=90-500", 100, RangeAnswer::Partial, 90, 99},
        {"bytes=-10", 100, RangeAnswer::Partial, 90, 99},
        {"bytes=-500", 100, RangeAnswer::Partial, 0, 99},
        {"bytes=99-99", 100, RangeAnswer::Partial, 99, 99},
        {"bytes=100-", 100, RangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=999999999-", 100, RangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=50-10", 100, RangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, RangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", 100, RangeAnswer::Whole, 0, 0},
        {"items=0-1", 100, RangeAnswer::Whole, 0, 0},
        {"bytes=a-b", 100, RangeAnswer::Whole, 0, 0},
        {"bytes=1073741823-", 1073741824, RangeAnswer::Partial, 1073741823, 1073741823},
        // Offsets past any 64-bit size, and a bare offset.
        {"bytes=99999999999999999999999-", 100, RangeAnswer::Unsatisfiable, 0, 0},
        {"bytes=5-99999999999999999999999", 100, RangeAnswer::Partial, 5, 99},
        {"bytes=-99999999999999999999999", 100, RangeAnswer::Partial, 0, 99},
        {"bytes=12345", 100, RangeAnswer::Unsatisfiable, 0, 0},
    };
    for (const auto& row : rows) {
        ByteRange range;
        EXPECT_EQ(parse_range(row.header, row.size, range), row.answer) << row.header;
        // The offsets mean something only for a partial answer; the zeros in the other rows are
        // fillers and are not compared.
        if (row.answer == RangeAnswer::Partial) {
            EXPECT_EQ(range.start, row.start) << row.header;
            EXPECT_EQ(range.end, row.end) << row.header;
        }
    }
}

TEST(MediaServer, ScopeIsCheckedAfterResolvingThePath) {
    fs::path root = fs::temp_directory_path() / ("qv-media-" + std::to_string(getpid()));
    fs::create_directories(root / "content" / "item");
    fs::create_directories(root / "content" / "secrets");
    fs::create_directories(root / "outside");
    std::ofstream(root / "content" / "item" / "video.mp4") << "v";
    std::ofstream(root / "content" / "secrets" / "key.json") << "k";
    std::ofstream(root / "outside" / "other.mp4") << "o";
    // The link itself sits in an allowed folder, so only its resolved target shows that it lies
    // outside.
    fs::create_symlink(root / "outside" / "other.mp4", root / "content" / "item" / "escape.mp4");
    allow_media_folder(root / "content");
    // The denied folder lies inside the allowed one, and the denial has to win.
    deny_media_folder(root / "content" / "secrets");

    EXPECT_TRUE(resolve_media_path(root / "content" / "item" / "video.mp4"));
    // The path begins under the allowed folder, but its two steps up lead out of it, so comparing
    // prefixes of the raw text would accept it.
    EXPECT_FALSE(resolve_media_path(root / "content" / "item" / ".." / ".." / "outside" / "other.mp4"));
    EXPECT_FALSE(resolve_media_path(root / "content" / "item" / "escape.mp4")) << "a link that escapes";
    EXPECT_FALSE(resolve_media_path(root / "content" / "secrets" / "key.json"));
    EXPECT_FALSE(resolve_media_path(root / "content" / "item")) << "folders are not served";
    EXPECT_FALSE(resolve_media_path("content/item/video.mp4")) << "relative paths are refused";

    // A content folder that contains the data root does not open the data root's stores.
    fs::create_directories(root / "content" / "data" / "auth");
    fs::create_directories(root / "content" / "data" / "fonts");
    std::ofstream(root / "content" / "data" / "auth" / "cookies.txt") << "c";
    std::ofstream(root / "content" / "data" / "fonts" / "a.ttf") << "f";
    // Protection overrides the permission that the enclosing content folder already gave. Even the
    // fonts stay closed until their own folder is allowed afterwards, and that later permission
    // names only the fonts.
    protect_media_root(root / "content" / "data");
    EXPECT_FALSE(resolve_media_path(root / "content" / "data" / "auth" / "cookies.txt"));
    EXPECT_FALSE(resolve_media_path(root / "content" / "data" / "fonts" / "a.ttf"));
    allow_media_folder(root / "content" / "data" / "fonts");
    EXPECT_TRUE(resolve_media_path(root / "content" / "data" / "fonts" / "a.ttf"));

    // A single file can be opened up without allowing the folder around it.
    allow_media_file(root / "outside" / "other.mp4");
    EXPECT_TRUE(resolve_media_path(root / "outside" / "other.mp4")) << "a file the user picked";
    fs::remove_all(root);
}

// The running server, asked over loopback: libsoup must not reread a range we refused or ignored, and
// only the program's own origin may read the answers from a page.
TEST(MediaServer, AnswersRangesAndOriginsOverTheWire) {
    fs::path root = fs::temp_directory_path() / ("qv-media-wire-" + std::to_string(getpid()));
    fs::create_directories(root);
    // With 26526 bytes the last offset is 26525, which is the end expected in the partial row
    // below.
    std::ofstream(root / "clip.mp4") << std::string(26526, 'c');
    allow_media_folder(root);
    start_media_server();
    // An empty address means there is no server to ask, so the test stops here.
    ASSERT_FALSE(media_base_url().empty());
    net::HttpClient client;
    auto fetch = [&](std::vector<std::pair<std::string, std::string>> headers) {
        // The encoded path has no leading slash, so the separator is added here.
        auto request =
            net::HttpRequest::get(media_base_url() + "/" + encode_media_path((root / "clip.mp4").string()));
        for (auto& [name, value] : headers) request.headers.set(name, value);
        auto answer = client.send(request);
        EXPECT_TRUE(answer);
        // A failed request becomes an empty response, so the checks that follow report a mismatch
        // instead of reading a missing value.
        return answer ? std::move(answer).value() : net::HttpResponse{};
    };

    struct Row {
        std::string range;
        int status;
        std::string content_range;
        std::size_t body;
    };
    // The 5000-digit offsets fit no integer type and still have to give 416 with an empty body.
    // "bytes=26520-" leaves 26526 - 26520 = 6 bytes.
    const Row rows[] = {
        {"bytes=" + std::string(5000, '7'), 416, "bytes */26526", 0},
        {"bytes=" + std::string(5000, '7') + "-", 416, "bytes */26526", 0},
        {"bytes=a-b", 200, "", 26526},
        {"bytes=0-1,5-6", 200, "", 26526},
        {"bytes=26520-", 206, "bytes 26520-26525/26526", 6},
    };
    for (const auto& row : rows) {
        auto answer = fetch({{"Range", row.range}});
        // The message is cut to 20 characters to keep the long headers out of the output.
        EXPECT_EQ(answer.status, row.status) << row.range.substr(0, 20);
        EXPECT_EQ(answer.headers.get("Content-Range").value_or(""), row.content_range)
            << row.range.substr(0, 20);
        EXPECT_EQ(answer.body.size(), row.body) << row.range.substr(0, 20);
    }

    EXPECT_EQ(fetch({{"Origin", "app://localhost"}}).headers.get("Access-Control-Allow-Origin"),
              "app://localhost");
    // Another origin gets no header at all, even when it is on loopback too.
    EXPECT_EQ(fetch({{"Origin", "http://127.0.0.1:8000"}}).headers.get("Access-Control-Allow-Origin"),
              std::nullopt);
    EXPECT_EQ(fetch({}).headers.get("Access-Control-Allow-Origin"), std::nullopt);
    fs::remove_all(root);
}

TEST(MediaServer, PathEncoding) {
    // Slashes stay and the leading one goes. Other special characters are encoded byte by byte, so
    // "í" becomes two escapes, and "#" must be escaped or it would begin a URL fragment.
    EXPECT_EQ(encode_media_path("/home/a b/vídeo#1.mp4"), "home/a%20b/v%C3%ADdeo%231.mp4");
}

TEST(Acl, CapabilitiesByWindowAndPage) {
    struct Row {
        const char* label;
        const char* uri;
        Capability capability;
    };
    // Label and address are judged together: the same local page is Local in "main" and None in
    // "twitch-embed". A host that merely starts with the loopback address counts as foreign.
    const Row rows[] = {
        {"main", "app://localhost/index.html", Capability::Local},
        {"live-clip-popout-abc", "app://localhost/live-clip/?id=abc", Capability::Local},
        {"moments-popout", "app://localhost/moments/", Capability::Local},
        {"main", "http://127.0.0.1:4312/youtube-wrapper?v=x", Capability::Remote},
        {"twitch-embed", "http://127.0.0.1:1/", Capability::Remote},
        {"twitch-embed", "app://localhost/index.html", Capability::None},
        {"moments-popout", "http://127.0.0.1:4312/", Capability::None},
        {"main", "http://127.0.0.1.evil.example/", Capability::None},
        {"main", "https://example.com/", Capability::None},
        {"other", "app://localhost/index.html", Capability::None},
    };
    for (const auto& row : rows)
        EXPECT_EQ(capability_for(row.label, row.uri), row.capability) << row.label << " " << row.uri;
    // A remote page may listen for events but gets neither window control nor core commands. Local
    // pages have limits too, as the last check shows.
    EXPECT_TRUE(allows_shell_operation(Capability::Remote, "event|listen"));
    EXPECT_FALSE(allows_shell_operation(Capability::Remote, "window|close"));
    EXPECT_FALSE(allows_core_commands(Capability::Remote));
    EXPECT_TRUE(allows_shell_operation(Capability::Local, "dialog|open"));
    EXPECT_FALSE(allows_shell_operation(Capability::Local, "shell|execute"));
}

TEST(Autostart, EntryLinesAndToggle) {
    EXPECT_EQ(
        autostart_entry_text("/opt/quorvanto/quorvanto"),
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Quorvanto\nComment=Quorvantostartup script\n"
        "Exec=/opt/quorvanto/quorvanto \nStartupNotify=false\nTerminal=false\n");
    fs::path config = fs::temp_directory_path() / ("qv-autostart-" + std::to_string(getpid()));
    // The variable is set before the first lookup, so the entry is sought and written in the
    // temporary folder, not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_FALSE(autostart_enabled());
    // Nothing has created the configuration folder yet, so enabling has to make the missing
    // folders itself.
    ASSERT_TRUE(enable_autostart());
    EXPECT_TRUE(autostart_enabled());
    EXPECT_EQ(autostart_entry_path(), config / "autostart" / "Quorvanto.desktop");
    ASSERT_TRUE(disable_autostart());
    EXPECT_FALSE(autostart_enabled());
    fs::remove_all(config);
}

}  // namespace
}  // namespace qv::desktop
