#pragma once
// The answer channel of one call: usable from any thread, answered exactly once.
#include <atomic>
#include <functional>
#include <memory>

#include "base/json.h"
#include "base/result.h"

namespace qv {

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
