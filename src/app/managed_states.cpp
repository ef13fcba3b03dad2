/*
 * Creates the program's long-lived states one after another in the ManagedStates container and
 * fills the hook table behind library::neighbour_calls(), through which library code reaches the
 * chat pulse, storage, chat file, sprite and extract memory code. States and hooks are interleaved
 * on purpose: a state is created before a hook fetches it, and the pulse hooks and moment
 * detection are in place before the library starts loading. run() calls this once, before it
 * builds the dispatcher and long before setup_app, and both of those use the filled container.
 */
#include "app/managed_states.h"

#include "activity/activity_state.h"
#include "assets/saved_asset.h"
#include "audios/saved_audio.h"
#include "auth/auth_state.h"
#include "automations/batches.h"
#include "automations/extract_memory.h"
#include "automations/profiles.h"
#include "automations/runs.h"
#include "caption_prefs/caption_store.h"
#include "chat_detect/detect_state.h"
#include "chat_pulse/pulse_state.h"
#include "chat_triggers/triggers_state.h"
#include "command_config/command_config.h"
#include "connectivity/connectivity.h"
#include "embed_server/embed_server.h"
#include "fonts/saved_font.h"
#include "keyframe_presets/keyframe_presets.h"
#include "library/folders.h"
#include "library/library_json_move.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "live_monitor/live_monitor_state.h"
#include "overlays/saved_overlay.h"
#include "recording/chat/chat_file.h"
#include "region_presets/region_presets.h"
#include "shell/app_state.h"
#include "sprites/sprites_state.h"
#include "storage/storage_stats.h"
#include "twitch_vod/hosts.h"
#include "updater/updater.h"
#include "whisper/runner/whisper_state.h"

namespace qv {

// Hooks that capture `states` by reference stay in the global table after this returns, so the
// container must outlive the last library call; run() allocates it and never deletes it. A get or
// shared in this body comes after the emplace of the same type, which has to stay true when lines
// are moved.
void create_managed_states(ManagedStates& states, bool library_on_worker) {
    // Numbers are the places in the fixed order of creation; states of subsystems not built yet are
    // added in their place by those subsystems.
    states.emplace<AppState>();           // 1
    // Has to exist before the listener is bound below; run() later reads the embed origin from
    // this same state.
    states.emplace<EmbedServerState>();   // 2
    states.emplace<TwitchVodState>();     // 3
    states.emplace<AuthState>();          // 4
    states.emplace<ConnectivityState>();  // 5
    states.emplace<UpdaterState>();       // 6
    // Bound before "main" loads its first page, so that page's policy can name the server's origin.
    (void)embed_server::bind_embed_listener(states.get<EmbedServerState>());
    states.emplace<PulseState>();         // 7
    // Set ahead of place 10, so the pulse hooks are already there when the library begins to load.
    library::neighbour_calls().update_chat_pulse =
        [&states](const std::string& item_id, const std::vector<Json>& records, std::uint64_t bytes) {
            chat_pulse::update_chat_pulse(states, item_id, records, bytes);
        };
    library::neighbour_calls().finish_chat_pulse = [&states](const std::string& item_id) {
        chat_pulse::finish_chat_pulse(states, item_id);
        library::forget_detected_moments(item_id);
    };
    // Takes its own handle on PulseState now instead of looking it up in the container at each
    // call, so it must stay below place 7.
    library::neighbour_calls().forget_chat_pulse =
        [pulses = states.shared<PulseState>()](const std::string& item_id) {
            chat_pulse::forget_chat_pulse(*pulses, item_id);
        };
    states.emplace<TriggersState>();      // 8
    states.emplace<DetectState>();        // 9
    // Runs with places 1 to 9 filled and LibraryState still absent, so installing the detection
    // cannot fetch the library yet.
    chat_detect::install_moment_detection(states);
    // Comes before both ways of loading below: the first read must already find library.json where
    // the move has put it.
    library::move_library_json_from_data_root();
    auto& library_state = states.emplace<LibraryState>();  // 10
    // On the worker path the function goes on while the list is still being read. Code below must
    // not wait for the list on this thread: it is held until setup_app has settled it, and
    // setup_app cannot start before this function has returned.
    if (library_on_worker)
        library_state.load_on_worker();
    else
        library_state.reload_items();
    states.emplace<FoldersState>().reload_folders();  // 11
    // FoldersState is looked up at each call, so the hook belongs after place 11.
    library::neighbour_calls().emit_storage_stats = [&states](const std::vector<library::ItemMedia>& media) {
        storage::emit_storage_stats(states.get<FoldersState>(), media);
    };
    states.emplace<keyframe_presets::KeyframePresetsState>().load();  // 12
    states.emplace<region_presets::RegionPresetsState>().load();      // 13
    states.emplace<overlays::OverlaysState>().load();            // 14
    states.emplace<assets::AssetsState>().load();                // 15
    states.emplace<audios::AudiosState>().load();                // 16
    states.emplace<fonts::FontsState>().load();                  // 17
    states.emplace<LiveMonitorState>().load();                   // 18
    // Unlike the pulse hooks, the two chat file hooks pass the callee's result back to the
    // library.
    library::neighbour_calls().read_chat_file = [&states](const std::string& item_id) {
        return recording::chat::read_chat_file(states, item_id);
    };
    library::neighbour_calls().append_chat_file = [&states](const std::string& item_id,
                                                            const std::vector<Json>& records) {
        return recording::chat::append_chat_file(states, item_id, records);
    };
    states.emplace<CommandConfigState>().load();                 // 19
    states.emplace<whisper::WhisperState>();                     // 20
    states.emplace<CaptionStore>().load();                       // 21
    states.emplace<ActivityState>().load_and_repair();           // 22
    states.emplace<SpritesState>();                              // 23
    library::neighbour_calls().request_item_sprites = [&states](const std::string& item_id) {
        sprites::request_item_sprites(states, item_id);
    };
    states.emplace<AutomationsState>().load();                   // 24
    states.emplace<AutomationRunsState>().load_and_repair();     // 25
    states.emplace<AutomationBatchesState>().load_and_repair();  // 26
    states.emplace<ExtractMemoryState>().load();                 // 27
    // As with forget_chat_pulse, this hook and the next keep a handle on the state itself, which
    // therefore has to be created first.
    library::neighbour_calls().forget_item_in_extract_memory =
        [memory = states.shared<ExtractMemoryState>()](const std::string& item_id) {
            automations::forget_item_in_extract_memory(*memory, item_id);
        };
    library::neighbour_calls().clear_extract_memory = [memory = states.shared<ExtractMemoryState>()] {
        automations::clear_extract_memory(*memory);
    };
}

}  // namespace qv
