#pragma once
// The most viewed clips of a Twitch channel, asked of the Twitch GraphQL endpoint.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "clips/channel_clip.h"

namespace qv::clips {

// "day", "week", "month" to LAST_DAY, LAST_WEEK, LAST_MONTH; anything else to ALL_TIME.
std::string_view twitch_clip_period(std::string_view period);

// The query of a channel's first 100 clips by views; the login goes in as a GraphQL string.
std::string channel_clips_query(std::string_view login, std::string_view period);

// Reads the endpoint's answer: a GraphQL error or a missing user fail; edges without a slug are
// skipped. The cursor is always null.
Result<ChannelClipPage> twitch_clips_from_answer(const Json& answer);

// The first page of `login`'s clips over `period` (the cleaned channel).
Result<ChannelClipPage> fetch_twitch_channel_clips(std::string_view login, std::string_view period);

}  // namespace qv::clips
