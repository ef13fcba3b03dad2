#pragma once
// The command rows of the push signaller: "yt_signaler_start" and "yt_signaler_stop" {videoId}. Both
// answer at once; the listening runs as a task per video.
#include <functional>
#include <vector>

#include "runtime/task_clock.h"
#include "shell/command.h"
#include "youtube_signaler/session.h"

namespace qv::youtube_signaler {

// Where tasks run, what they report to and what time they read.
struct SignalerRuntime {
    std::function<void(std::function<void()>)> launch{};  // the worker pool when empty
    SignalerSink* sink = nullptr;                         // the application's event when null
    runtime::TaskClock* clock = nullptr;                  // the system clock when null
};

// An id of 11 letters, digits, "-" or "_": the only kind that may enter the topic text.
bool is_signaler_video_id(std::string_view text);

std::vector<CommandDef> youtube_signaler_commands(SignalerRuntime runtime = {});

}  // namespace qv::youtube_signaler
