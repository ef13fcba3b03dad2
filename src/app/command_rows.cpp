/*
 * Gathers the command definitions of the application's features into one list. Each feature
 * supplies its own rows through a function, and all_command_rows calls these one after another and
 * moves the results into a single vector. Where a feature needs something from another one, such
 * as download credentials or a folder check, the function is passed in here, so this is also the
 * place where those features are joined. A new group of commands joins the list through another
 * append call.
 */
#include "app/command_rows.h"

#include "activity/commands.h"
#include "assets/commands.h"
#include "audios/commands.h"
#include "auth/commands.h"
#include "automations/commands.h"
#include "caption_burn/start_caption.h"
#include "caption_prefs/commands.h"
#include "chat_detect/commands.h"
#include "chat_presets/commands.h"
#include "chat_pulse/commands.h"
#include "chat_triggers/commands.h"
#include "clips/clips_browser.h"
#include "command_config/command_config.h"
#include "connectivity/connectivity.h"
#include "desktop/media_server.h"
#include "downloads/credentials.h"
#include "downloads/download_auth.h"
#include "editor/commands.h"
#include "embed_server/embed_server.h"
#include "fonts/commands.h"
#include "keyframe_presets/commands.h"
#include "kick/commands.h"
#include "kick_chat/commands.h"
#include "library/annotations.h"
#include "library/commands.h"
#include "library/folder_checks.h"
#include "library/folder_commands.h"
#include "library/item_commands.h"
#include "library/item_info.h"
#include "live_clip/mod.h"
#include "live_monitor/commands.h"
#include "local_network/local_network.h"
#include "merge/commands.h"
#include "overlays/commands.h"
#include "recording/chat/commands.h"
#include "recording/mod.h"
#include "region_presets/commands.h"
#include "region_videos/folder.h"
#include "report/report.h"
#include "settings/settings_commands.h"
#include "shell/shell_commands.h"
#include "sprites/commands.h"
#include "storage/commands.h"
#include "support/support.h"
#include "tools/commands.h"
#include "tools_install/commands.h"
#include "twitch/clip_media.h"
#include "twitch_vod/commands.h"
#include "updater/updater.h"
#include "upload/mod.h"
#include "whisper/commands.h"
#include "whisper/runner/commands.h"
#include "vod_chat/commands.h"
#include "youtube_live/commands.h"
#include "youtube_signaler/commands.h"
#include "youtube_streams/commands.h"
#include "ytdlp/commands.h"
#include "ytdlp/stream_url.h"
#include "zernio/commands.h"

namespace qv {

namespace {

// Takes `more` by value so that the temporary list from a feature can be moved in and its rows
// moved on one by one. Order is kept and nothing is compared, so a row supplied twice stays twice.
void append(std::vector<CommandDef>& rows, std::vector<CommandDef> more) {
    for (auto& row : more) rows.push_back(std::move(row));
}

}  // namespace

// Builds a fresh list on each call, in the order of the lines below. Several features are spread
// over more than one call, so removing one line may drop only part of a feature's commands.
std::vector<CommandDef> all_command_rows() {
    std::vector<CommandDef> rows;
    append(rows, shell_commands());
    append(rows, settings::settings_commands());
    append(rows, updater_commands());
    append(rows, activity::activity_commands());
    append(rows, caption_prefs_commands());
    append(rows, library::library_commands());
    append(rows, library::item_commands());
    // The two functions are matched by position: the one that allows a media folder comes first,
    // the one that deletes a library item second.
    append(rows, library::folder_commands({desktop::allow_media_folder, library::delete_library_item}));
    append(rows, tools::tools_commands());
    append(rows, tools_install::tools_install_commands());
    append(rows, zernio::zernio_commands());
    append(rows, clips::clips_browser_commands());
    // Kick pages without a playlist of their own fall back to yt-dlp's stream address.
    append(rows, kick::kick_commands([](const std::string& url) { return ytdlp::resolve_stream_url(url); }));
    append(rows, kick_chat::kick_chat_commands());
    append(rows, youtube_live::youtube_live_commands());
    append(rows, youtube_signaler::youtube_signaler_commands());
    append(rows, twitch::twitch_clip_commands());
    // The lambda picks the Twitch token out of the loaded credentials, so this feature receives
    // that one value and not the whole set. The credentials are loaded when the lambda is called,
    // not while this list is being built.
    append(rows, twitch_vod::twitch_vod_commands(
                     [] { return downloads::load_download_credentials().twitch_token; }));
    // The loader itself is passed, without a call, so the receiver decides when to load and gets
    // the whole set of credentials. The yt-dlp rows below take it in the same way.
    append(rows, youtube_streams::youtube_streams_commands(downloads::load_download_credentials));
    append(rows, automations::automations_commands());
    append(rows, ytdlp::ytdlp_commands(downloads::load_download_credentials));
    // A new content folder passes the same place checks as a library folder's own path.
    append(rows, storage::storage_commands(
                     [](const std::string& path) { return library::prepare_folder_dir(path); }));
    append(rows, downloads::download_auth_commands());
    append(rows, auth::auth_commands());
    append(rows, connectivity::connectivity_commands());
    append(rows, support::support_commands());
    append(rows, report::report_commands());
    append(rows, local_network::local_network_commands());
    append(rows, upload::upload_commands());
    append(rows, library::item_info_commands());
    append(rows, library::annotation_commands());
    append(rows, live_monitor::live_monitor_commands());
    append(rows, assets::asset_commands());
    append(rows, overlays::overlay_commands());
    append(rows, audios::audio_commands());
    append(rows, region_presets::region_preset_commands());
    append(rows, keyframe_presets::keyframe_preset_commands());
    append(rows, region_videos::region_video_commands());
    append(rows, fonts::font_commands());
    // Whisper supplies two separate lists, this one and the transcription commands on the next
    // line; both are needed for the full set.
    append(rows, whisper::whisper_commands());
    append(rows, whisper::transcription_commands());
    append(rows, recording::chat::chat_store_commands());
    append(rows, vod_chat::vod_chat_commands());
    append(rows, editor::editor_commands());
    // The recorder's own commands; the stored chat of recordings has its rows in
    // chat_store_commands above.
    append(rows, recording::recording_commands());
    append(rows, live_clip::live_clip_commands());
    append(rows, sprites::sprites_commands());
    append(rows, chat_presets::chat_presets_commands());
    append(rows, embed_server::embed_server_commands());
    append(rows, chat_pulse::chat_pulse_commands());
    append(rows, chat_detect::chat_detect_commands());
    append(rows, chat_triggers::chat_triggers_commands());
    append(rows, command_config::command_config_commands());
    append(rows, merge::merge_commands());
    append(rows, caption_burn::caption_burn_commands());
    return rows;
}

}  // namespace qv
