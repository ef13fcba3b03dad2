/*
 * Opens a live video's chat and fetches its messages batch by batch. Opening scrapes the pop-out
 * page for the client context and the first continuation token; each poll posts a token with that
 * identity and reduces the answer to actions, the next token and a wait time. The caller must poll
 * with the token of the latest answer, since each batch names its successor. Results leave as
 * compact JSON text, failures as Portuguese messages.
 */
#include "youtube_live/chat.h"

#include <limits>

#include "base/sorted_json.h"
#include "net/url_text.h"
#include "youtube_live/innertube.h"

namespace qv::youtube_live {

namespace {

constexpr std::string_view kChatWindow = "janela do chat";
constexpr std::string_view kTokenPointer = "/continuation/reloadContinuationData/continuation";

// Null for a missing token or one that is not text, so the caller can try another entry. The
// result points into `entry` and lives only as long as it.
const Json* token_of(const Json& entry) {
    const Json* token = json_at(entry, kTokenPointer);
    return token != nullptr && token->is_string() ? token : nullptr;
}

}  // namespace

Result<std::string> open_live_chat(std::string_view video_id) {
    const YoutubePage page = fetch_youtube_page(
        youtube_site() + "/live_chat?is_popout=1&v=" + net::percent_encode(video_id) + "&hl=en&persist_hl=1");
    // Tested before the body, so a refusal without a body is reported as a block and not as
    // silence.
    if (page.status == 403 || page.status == 429) return error(blocked_error(kChatWindow));
    if (!page.body) return error("Janela do chat não respondeu");
    if (is_youtube_rate_limited(page.final_url, page.body)) return error(blocked_error(kChatWindow));
    const auto initial = scrape_json_object_after(*page.body, "window[\"ytInitialData\"] = ");
    if (!initial) return error("Janela do chat sem ytInitialData");
    const Json* selector = find_key_deep(*initial, "subMenuItems");
    if (selector == nullptr || !selector->is_array()) return error("Seletor do chat não encontrado");
    // The second menu entry is preferred. The first serves when there is only one or the second
    // has no token.
    const Json* token = nullptr;
    if (selector->size() >= 2) token = token_of((*selector)[1]);
    if (token == nullptr && !selector->empty()) token = token_of((*selector)[0]);
    if (token == nullptr) return error("Token do chat ausente");
    Json answer = Json::object();
    answer["context"] = live_chat_context_json(scrape_innertube_context(*page.body));
    answer["continuation"] = *token;
    return dump_sorted_compact(answer);
}

Json live_chat_page(const Json& answer) {
    const Json* chat = json_at(answer, "/continuationContents/liveChatContinuation");
    // All three keys are set first, so every early return below still gives a complete page.
    Json page = Json::object();
    page["actions"] = Json::array();
    page["continuation"] = nullptr;
    page["timeoutMs"] = nullptr;
    if (chat == nullptr || !chat->is_object()) return page;
    if (auto actions = chat->find("actions"); actions != chat->end()) page["actions"] = *actions;
    auto continuations = chat->find("continuations");
    if (continuations == chat->end() || !continuations->is_array() || continuations->empty() ||
        !continuations->front().is_object())
        return page;
    const Json& first = continuations->front();
    const Json* data = nullptr;
    // The order is a preference, and the first name present wins even if its value has the wrong
    // shape; the token and the timeout then stay null.
    for (const char* name :
         {"invalidationContinuationData", "timedContinuationData", "reloadContinuationData"}) {
        if (auto found = first.find(name); found != first.end()) {
            data = &*found;
            break;
        }
    }
    if (data == nullptr || !data->is_object()) return page;
    if (auto token = data->find("continuation"); token != data->end() && token->is_string())
        page["continuation"] = *token;
    if (auto timeout = data->find("timeoutMs"); timeout != data->end()) {
        // Unsigned comes first because is_number_integer is true for unsigned values too. A number
        // above the int64 maximum stays null instead of turning negative, and so does a fraction
        // such as 1.5, which matches neither branch.
        if (timeout->is_number_unsigned()) {
            const auto value = timeout->get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                page["timeoutMs"] = static_cast<std::int64_t>(value);
        } else if (timeout->is_number_integer()) {
            page["timeoutMs"] = timeout->get<std::int64_t>();
        }
    }
    return page;
}

Result<std::string> poll_live_chat(const std::string& continuation, const LiveChatContext& identity) {
    const InnertubeReply reply =
        post_innertube("live_chat/get_live_chat", Json{{"continuation", continuation}}, identity);
    if (reply.kind == InnertubeReply::Kind::Blocked) return error(blocked_error("consulta do chat"));
    if (reply.kind == InnertubeReply::Kind::NoAnswer) return error("Sem resposta do chat");
    // Reached only when neither failure applies, as `value` is read here without another check.
    return dump_sorted_compact(live_chat_page(reply.value));
}

}  // namespace qv::youtube_live
