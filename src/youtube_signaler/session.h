#pragma once
// One video's push signaller: a WebChannel long-poll session with the platform's signalling service,
// subscribed to the video's chat topic, that tells the interface whenever new chat waits. Sessions
// repeat until the task is no longer current, backing off after failures.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "runtime/task_clock.h"

namespace qv::youtube_signaler {

inline constexpr const char* kSignalerPushEvent = "youtube-signaler://push";

// May be called from any worker thread.
class SignalerSink {
  public:
    virtual ~SignalerSink() = default;
    virtual void push(const std::string& video_id) = 0;
};

// "youtube-signaler://push" with the video id as a JSON string.
SignalerSink& app_signaler_sink();

// The subscription texts; the topic is "chat~" + the id (checked by the caller).
std::string choose_server_body(std::string_view video_id);
std::string get_sid_data(std::string_view video_id);

// Cache-busting query values.
std::uint32_t time_mix();
std::string encode_base36(std::uint64_t value);
std::string make_zx();

// The wait after a failed session, n = failures before it: 1, 2, 4, 8, 16, then 30 seconds.
std::chrono::milliseconds failure_delay(std::uint32_t failures);

struct SignalerTask {
    std::string video_id;
    std::function<bool()> is_current;  // checked before each step
    std::stop_token stop;              // fires when the task is stopped or superseded
    SignalerSink& sink;
    runtime::TaskClock& clock;
};

// One session: chooseServer, getSID and up to five listen cycles; a clean end or an error text
// (beginning "BLOCKED:" when the service refused).
Result<void> run_signaler_session(const SignalerTask& task);

// Sessions until the task is no longer current.
void run_youtube_signaler(const SignalerTask& task);

}  // namespace qv::youtube_signaler
