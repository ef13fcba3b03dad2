#pragma once
// Captured chat for the chat-pulse and chat-moment tests: records as the chat capture writes them.
//
//     write_test_file(folder / "chat.jsonl", chat_lines(generated_chat()));
#include <string>
#include <vector>

#include "base/json.h"
#include "base/sorted_json.h"

namespace qv::testing {

inline std::string chat_lines(const std::vector<Json>& records) {
    std::string text;
    for (const auto& record : records) text += dump_sorted_compact(record) + "\n";
    return text;
}

inline Json chat_message(double t) {
    return {{"kind", "msg"}, {"t", t}, {"nick", "v"}, {"text", "oi"}};
}

inline Json chat_event(double t, const char* type, const char* nick) {
    return {{"kind", "event"}, {"t", t}, {"type", type}, {"nick", nick}};
}

// 1,200 s of chat: 1 message a second, 10 a second in 600–629 and 20 in 612–616, a gift burst of 5 at
// t 100 with its five single gifts, a raid, a cheer and two moderator actions.
inline std::vector<Json> generated_chat() {
    std::vector<Json> records;
    for (int second = 0; second < 1200; ++second) {
        const int count = second >= 612 && second <= 616 ? 20 : second >= 600 && second <= 629 ? 10 : 1;
        for (int i = 0; i < count; ++i) records.push_back(chat_message(second + i / 20.0));
        if (second == 100) {
            Json burst = chat_event(100, "submysterygift", "Ana");
            burst["giftCount"] = 5;
            records.push_back(burst);
        }
        if (second >= 101 && second <= 105) records.push_back(chat_event(second, "subgift", "Ana"));
        if (second == 300)
            records.push_back(Json{{"kind", "event"}, {"t", 300}, {"type", "raid"}, {"raiderCount", 42}});
        if (second == 400)
            records.push_back(Json{{"kind", "event"}, {"t", 400}, {"type", "cheer"}, {"bits", 100}});
        if (second == 500) records.push_back(Json{{"kind", "mod"}, {"t", 500}, {"action", "clear"}});
        if (second == 501)
            records.push_back(Json{{"kind", "mod"}, {"t", 501}, {"action", "ban"}, {"target", "x"}});
    }
    return records;
}

}  // namespace qv::testing
