#pragma once
// What the library keeps of each running recording: the sender of its one-shot stop signal and the
// ids of its child processes. The task holds the receiving token; sending the signal and dropping the
// sender both reach it as a stop, so emptying the map stops every recording.
//
//     auto [sender, stop] = library::make_stop_channel();
//     library.job_handles.insert_or_assign(id, library::JobHandle{.stop = std::move(sender)});
//     ... if (auto sender = std::exchange(handle.stop, std::nullopt)) sender->send();
#include <sys/types.h>

#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace qv::library {

class StopSender {
  public:
    explicit StopSender(std::stop_source source) : m_source(std::move(source)) {}
    StopSender(StopSender&& other) noexcept : m_source(std::exchange(other.m_source, std::nullopt)) {}
    StopSender& operator=(StopSender&& other) noexcept {
        if (this != &other) {
            send();
            m_source = std::exchange(other.m_source, std::nullopt);
        }
        return *this;
    }
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;
    ~StopSender() { send(); }

    // At most once; later calls do nothing.
    void send() {
        if (auto source = std::exchange(m_source, std::nullopt)) source->request_stop();
    }

  private:
    std::optional<std::stop_source> m_source;
};

struct StopChannel {
    StopSender sender;
    std::stop_token receiver;
};

inline StopChannel make_stop_channel() {
    std::stop_source source;
    std::stop_token receiver = source.get_token();
    return {StopSender(std::move(source)), std::move(receiver)};
}

struct JobHandle {
    std::optional<StopSender> stop;  // present until the first stop request takes it
    std::vector<pid_t> pids;         // the running yt-dlp and ffmpeg, published while they live
};

}  // namespace qv::library
