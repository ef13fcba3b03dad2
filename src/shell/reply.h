#pragma once
// The answer channel of one call: usable from any thread, answered exactly once.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace qv {

// An answer whose JSON text is already written (a large list serialised straight from its records, with
// no tree in between): the window's bridge sends the text as it stands.
inline constexpr std::uint8_t kWrittenAnswer = 0x6a;

inline Json written_answer(std::string_view json_text) {
    return Json::binary(std::vector<std::uint8_t>(json_text.begin(), json_text.end()), kWrittenAnswer);
}

// The text of a written answer; nothing for any other value.
inline std::optional<std::string_view> written_answer_text(const Json& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != kWrittenAnswer) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class Reply {
  public:
    using Sender = std::function<void(Result<Json>)>;

    Reply() = default;
    explicit Reply(Sender sender) : m_state(std::make_shared<State>(std::move(sender))) {}

    // A value resolves the page's call, an error text rejects it. Later answers are dropped.
    void answer(Result<Json> result) const {
        if (!m_state || m_state->answered.exchange(true)) return;
        m_state->sender(std::move(result));
    }

  private:
    struct State {
        explicit State(Sender s) : sender(std::move(s)) {}
        Sender sender;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> m_state;
};

}  // namespace qv
