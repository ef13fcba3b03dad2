/*
 * Checks, in one table of inputs and expected results, how typed names and channel addresses are
 * reduced to a bare handle.
 */
#include "youtube_streams/handle.h"

#include <gtest/gtest.h>

namespace qv::youtube_streams {
namespace {

TEST(ParseYoutubeHandle, ReducesWhatUsersTypeToTheHandle) {
    struct Case {
        std::string input;
        std::optional<std::string> handle;
    };
    // A segment starting with an at sign wins over whatever follows it, so /@Name/videos/streams
    // gives Name. Without one the last segment is taken, so /live/streams gives streams. A lone at
    // sign gives an empty handle, which is not the same as no handle, the result for blank input
    // or slashes alone.
    const Case cases[] = {
        {"@name", "name"},
        {"name", "name"},
        {"  @@name  ", "name"},
        {"https://www.youtube.com/@name", "name"},
        {"https://www.youtube.com/@name/streams?view=2", "name"},
        {"https://www.youtube.com/@name/featured#top", "name"},
        {"https://www.youtube.com/@name/", "name"},
        {"http://youtube.com/@name//", "name"},
        {"www.youtube.com/@Name/Live", "Name"},
        {"https://www.youtube.com/@Name/videos/streams", "Name"},
        {"https://www.youtube.com/channel/UC1234567890abcdef", "UC1234567890abcdef"},
        {"https://www.youtube.com/live", "live"},
        {"https://www.youtube.com/live/streams", "streams"},
        {"youtube.com", "youtube.com"},
        {"name?x=1", "name"},
        {"@", ""},
        {"https://www.youtube.com/@", ""},
        {"///", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_youtube_handle(c.input), c.handle) << c.input;
}

}  // namespace
}  // namespace qv::youtube_streams
