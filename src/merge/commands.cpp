/*
 * Checks a merge request, gives it a job folder and queues it as a library item; ffmpeg is not run
 * here. start_merge refuses bad input before it creates anything, then builds the item from the
 * request and from what the library holds about the sources, adds it and wakes the waiting side.
 * merge_commands offers that function to the interface together with the argument names it
 * expects.
 */
#include "merge/commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/decimal.h"
#include "base/utf8.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "settings/disk_space.h"
#include "settings/paths.h"

namespace qv::merge {

namespace fs = std::filesystem;

namespace {

// The chat channels of the pieces' source items, first seen first, each once.
std::vector<std::string> merged_chat_channels(const std::vector<library::LibraryItem>& items,
                                              const std::vector<MergeSegment>& segments) {
    std::vector<std::string> channels;
    for (const auto& segment : segments) {
        auto source = std::find_if(items.begin(), items.end(),
                                   [&](const auto& item) { return item.file_name == segment.source_rel; });
        // A source that is no longer a library item adds no channels; the merge itself goes on.
        if (source == items.end()) continue;
        for (const auto& channel : source->chat_channels)
            if (std::find(channels.begin(), channels.end(), channel) == channels.end())
                channels.push_back(channel);
    }
    return channels;
}

// A speed written with six decimals as 0.000000 would reach ffmpeg as a division by zero.
bool speed_too_small(const MergeSegment& segment) {
    // An absent speed, or one not above 0, passes here because effective_speed replaces it with 1.
    // A speed of 0.0000004 is above 0 yet is written as 0.000000, so it is refused.
    return segment.speed && *segment.speed > 0 && fixed_decimals(*segment.speed, 6) == "0.000000";
}

}  // namespace

Result<std::string> start_merge(ManagedStates& states, const StartMergeArgs& args) {
    const std::string title = trim_white_space(args.title);
    if (title.empty()) return error("Título vazio");
    if (args.segments.empty()) return error("Nenhum clipe selecionado para unificar");
    const fs::path content = TRY(settings::ensure_content_dir());
    for (std::size_t k = 0; k < args.segments.size(); ++k) {
        const MergeSegment& segment = args.segments[k];
        const std::string position = std::to_string(k + 1);
        const fs::path source = TRY(library::resolve_library_path(states, segment.source_rel));
        std::error_code failure;
        // With an error code, exists answers false instead of throwing, so a path that can't be
        // examined is reported as not found too.
        if (!fs::exists(source, failure))
            return error("Fonte do clipe " + position + " não encontrada: " + segment.source_rel);
        if (speed_too_small(segment)) return error("Velocidade do clipe " + position + " é pequena demais");
    }
    // The folder comes after every check on the request, so a refused one leaves no empty folder
    // behind.
    TRY(settings::check_job_disk_space());
    // Created exclusively: two merges of one title never share an output.
    const std::string folder = TRY(library::create_item_job_folder(states.get<LibraryState>(), content,
                                                                   library::sanitize_file_name(title),
                                                                   "Erro ao criar pasta da unificação"));

    LibraryState& library = states.get<LibraryState>();
    library::LibraryItem item = library::queued_job_item(folder, library::ItemType::Edit);
    item.merge_segments = args.segments;
    item.merge_target = args.merge_target;
    item.chat_channels = merged_chat_channels(library::snapshot_library_items(library), args.segments);
    // Copied before the item is moved into the library, since the id is also the answer.
    const std::string id = item.id;
    TRY(library::add_library_item(library, std::move(item), title));
    // Must follow the add: a dispatcher woken earlier could look and find nothing to run.
    library.wake.notify();
    return id;
}

std::vector<CommandDef> merge_commands() {
    using A = StartMergeArgs;
    auto start = [](CommandContext& context, const A& args) { return start_merge(context.states, args); };
    return {
        command<A>("start_merge", CommandKind::Async, start, arg("title", &A::title),
                   arg("segments", &A::segments), arg("mergeTarget", &A::merge_target)),
    };
}

}  // namespace qv::merge
