#include <gtest/gtest.h>

#include "desktop/file_drop.h"

namespace qv::desktop {
namespace {

TEST(FileDrop, LocalPathsOfUris) {
    EXPECT_EQ(local_paths_of_uris({"file:///home/u/V%C3%ADdeos/aula%201.mp4", "https://example.com/a.mp4",
                                   "file:///tmp/cookies.txt", "not a uri", "file://remote-host/x.mp4"}),
              (std::vector<std::string>{"/home/u/Vídeos/aula 1.mp4", "/tmp/cookies.txt"}));
    EXPECT_TRUE(local_paths_of_uris({}).empty());
}

TEST(FileDrop, HoverLeaveAndDrop) {
    FileDragState state;
    EXPECT_TRUE(state.hover());
    EXPECT_FALSE(state.hover());  // moving over the window says nothing new
    state.set_uris({"file:///tmp/a.mkv", "file:///tmp/b.txt"});
    EXPECT_TRUE(state.leave());  // GTK leaves just before the drop
    EXPECT_FALSE(state.leave());
    EXPECT_EQ(state.drop(), (std::vector<std::string>{"/tmp/a.mkv", "/tmp/b.txt"}));
    EXPECT_TRUE(state.drop().empty());  // a drop is announced once

    // A drag of text, not files, announces no drop.
    state.set_uris({"https://example.com/"});
    EXPECT_TRUE(state.drop().empty());
}

}  // namespace
}  // namespace qv::desktop
