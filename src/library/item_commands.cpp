/*
 * Carries out the named library commands that add, remove and rename items, keeping the item list,
 * its saved form and the files on disk in step. Input is checked before anything is created or
 * changed, and the job folder exists before the item that names it. Deleting runs the other way
 * round: jobs are stopped, the item leaves the list, and only then do its files go. List edits
 * made here happen and are saved inside one locked block, while waiting, file removal and
 * announcements happen outside it.
 */
#include "library/item_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/utf8.h"
#include "library/folders.h"
#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "settings/disk_space.h"
#include "settings/paths.h"
#include "ytdlp/output.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

// The time a stopped job gets to let go of its files before they are removed.
constexpr std::chrono::milliseconds kStopGrace{300};

// Blank text counts as no text, so a cut field holding only spaces means "no cut" instead of
// reaching check_cut, which refuses an empty string.
std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// An absent cut passes. The word in `which` goes straight into the Portuguese message, so callers
// hand over "início" or "fim".
Result<void> check_cut(const std::optional<std::string>& text, const char* which) {
    if (!text || is_cut_time(*text)) return {};
    return error("Tempo de " + std::string(which) + " do corte inválido: \"" + *text +
                 "\". Use segundos (90), minutos e segundos (1:30) ou horas, minutos e segundos (1:01:30).");
}

bool recording_still_running(LibraryState& library, const std::string& id) {
    std::lock_guard lock(library.job_handles_mutex);
    return library.job_handles.count(id) != 0;
}

// Moves the stop source out under the lock, so one job's signal is handed out once; a second call
// for the same item gets nothing unless a new source was stored meanwhile.
std::optional<std::stop_source> take_running_job_cancel(LibraryState& library, const std::string& id) {
    std::lock_guard lock(library.running_mutex);
    if (library.running.item_id != id) return std::nullopt;
    return std::exchange(library.running.cancel, std::nullopt);
}

std::optional<std::stop_source> take_import_stop(LibraryState& library, const std::string& id) {
    std::lock_guard lock(library.import_children_mutex);
    auto found = library.import_stops.find(id);
    if (found == library.import_stops.end()) return std::nullopt;
    // Copied before the erase destroys the map entry. Copies of a stop source share one stop
    // state, so a request through this one still reaches the import.
    std::stop_source stop = found->second;
    library.import_stops.erase(found);
    return stop;
}

// Without a signal there is no pause. With one, the caller sleeps for the whole grace time, which
// is why the take functions have already released their mutexes by then.
void fire_and_wait(std::optional<std::stop_source>& signal) {
    if (!signal) return;
    signal->request_stop();
    std::this_thread::sleep_for(kStopGrace);
}

// The item's job folder, or its single file and thumbnail; never anything outside the item's base.
void remove_item_files(const fs::path& base, const LibraryItem& item) {
    if (!item.file_name || !confined_relative_path(*item.file_name)) return;
    std::error_code ignored;
    const std::string& name = *item.file_name;
    // For "Clip/video.mp4" the whole folder "Clip" goes, along with whatever else lies in it. For
    // a plain "video.mp4" only that file is removed, then the thumbnail, whose stored path gets a
    // check of its own.
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
        fs::remove_all(base / name.substr(0, slash), ignored);
        return;
    }
    fs::remove(base / name, ignored);
    if (item.thumbnail_file)
        if (auto thumbnail = confined_join(base, *item.thumbnail_file)) fs::remove(*thumbnail, ignored);
}

// Shared by "delete_item" and "cancel_download".
struct DeleteItemArgs {
    std::string id;
};

struct RenameItemArgs {
    std::string id;
    std::string new_title;
};

}  // namespace

// The character check comes before the parser and keeps out signs, spaces, exponents and words.
// "1:30" passes and counts as 90 seconds, while "-5" already fails at its first character.
bool is_cut_time(std::string_view text) {
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ':' || c == '.';
    });
    if (!plain) return false;
    auto seconds = ytdlp::parse_clock_seconds(text);
    return seconds && std::isfinite(*seconds) && *seconds >= 0;
}

Result<std::string> start_download(ManagedStates& states, const StartDownloadArgs& args) {
    const std::string url = trim_white_space(args.url);
    if (url.empty()) return error("URL vazia");
    // From here on a present cut is trimmed and not blank.
    const auto cut_start = trimmed_or_absent(args.cut_start);
    const auto cut_end = trimmed_or_absent(args.cut_end);
    TRY(check_cut(cut_start, "início"));
    TRY(check_cut(cut_end, "fim"));
    // Both texts have passed is_cut_time, so both parses hold a value. Equal times are refused
    // too: a start of "1:30" with an end of "90" would leave a clip of zero length. A cut with
    // only one end given skips this comparison.
    if (cut_start && cut_end &&
        *ytdlp::parse_clock_seconds(*cut_end) <= *ytdlp::parse_clock_seconds(*cut_start))
        return error("O fim do corte precisa vir depois do início.");
    std::string title = trim_white_space(args.title);
    if (title.empty()) title = "Download";

    TRY(settings::check_job_disk_space());
    const fs::path content = TRY(settings::ensure_content_dir());
    // Only the folder name is sanitized; the item is added below with the title as the user typed
    // it, apart from trimming.
    const std::string folder = TRY(create_item_job_folder(
        states.get<LibraryState>(), content, sanitize_file_name(title), "Erro ao criar pasta do item"));

    LibraryItem item = queued_job_item(folder, ItemType::Download);
    item.source_url = url;
    item.cut_start = cut_start;
    item.cut_end = cut_end;
    item.max_height = args.max_height;
    item.chat_channels = args.chat_channels.value_or(std::vector<std::string>{});
    // The automation record exists only for downloads that came with an automation id; others
    // leave it unset.
    if (args.automation_id) {
        item.automation.emplace();
        item.automation->end = *args.automation_id;
    }

    LibraryState& library = states.get<LibraryState>();
    // Copied now because the item is moved away on the next line.
    const std::string id = item.id;
    if (auto added = add_library_item(library, std::move(item), title); !added) {
        // Nothing stays behind that the file does not hold: the item and its empty folder go.
        std::error_code ignored;
        // Plain remove deletes a directory only when it is empty, so anything already written
        // there would survive.
        fs::remove(content / folder, ignored);
        return std::move(added).error();
    }
    // Notified after the item is in the list; an earlier wake-up could find nothing to start.
    library.wake.notify();
    return id;
}

Result<void> delete_library_item(ManagedStates& states, const std::string& id) {
    LibraryState& library = states.get<LibraryState>();
    // Status alone does not block deletion. A recording still marked as processing but without a
    // live job handle, for instance one left over from an interrupted run, can be removed.
    if (auto item = find_library_item(library, id); item && item->type == ItemType::Recording &&
                                                    item->status == ItemStatus::Processing &&
                                                    recording_still_running(library, id))
        return error("Encerre a gravação antes de apagar este item");

    auto job_cancel = take_running_job_cancel(library, id);
    auto import_stop = take_import_stop(library, id);
    fire_and_wait(job_cancel);
    fire_and_wait(import_stop);

    // Declared outside the block so that the slow file removal can use the item after the lock is
    // released.
    LibraryItem removed;
    {
        auto locked = library.lock_items();
        auto& items = locked.list();
        auto found =
            std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
        if (found == items.end()) return error("Item " + id + " não encontrado");
        removed = std::move(*found);
        items.erase(found);
        // A failed save returns here, before any of the item's files are touched.
        TRY(locked.save());
    }
    // The dispatcher may have picked the item just before it went and recorded its job only now.
    if (!job_cancel) {
        job_cancel = take_running_job_cancel(library, id);
        fire_and_wait(job_cancel);
    }

    remove_item_files(item_files_base_dir(states.get<FoldersState>(), removed), removed);
    forget_item_in_extract_memory(id);
    forget_chat_pulse(id);
    forget_detected_moments(id);
    announce_library(library);
    return {};
}

Result<void> rename_item(ManagedStates& states, const std::string& id, const std::string& new_title) {
    const std::string title = trim_white_space(new_title);
    if (title.empty()) return error("Título vazio");
    LibraryState& library = states.get<LibraryState>();
    {
        auto locked = library.lock_items();
        auto& items = locked.list();
        // Worked out under the same lock that stores it, so no other item can take the title in
        // between.
        const std::string unique = unique_item_title(items, title, id);
        auto found =
            std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
        if (found == items.end()) return error("Item " + id + " não encontrado");
        if (found->type == ItemType::Recording && found->status == ItemStatus::Processing)
            return error("Não é possível renomear enquanto a gravação está ativa");
        // The stored file name is left alone, so the folder on disk keeps the name it was created
        // with.
        found->title = unique;
        TRY(locked.save());
    }
    announce_library(library);
    return {};
}

// The lambdas adapt the command context to the functions above. The quoted argument names are what
// callers send, so renaming one breaks them even though the C++ still compiles.
std::vector<CommandDef> item_commands() {
    using A = StartDownloadArgs;
    auto start = [](CommandContext& context, const A& args) { return start_download(context.states, args); };
    auto remove = [](CommandContext& context, const DeleteItemArgs& args) {
        return delete_library_item(context.states, args.id);
    };
    auto rename = [](CommandContext& context, const RenameItemArgs& args) {
        return rename_item(context.states, args.id, args.new_title);
    };
    return {
        command<A>("start_download", CommandKind::Async, start, arg("url", &A::url), arg("title", &A::title),
                   arg("cutStart", &A::cut_start), arg("cutEnd", &A::cut_end),
                   arg("maxHeight", &A::max_height), arg("chatChannels", &A::chat_channels),
                   arg("automationId", &A::automation_id)),
        // A cancelled download leaves no item behind: cancelling is deleting.
        command<DeleteItemArgs>("cancel_download", CommandKind::Async, remove,
                                arg("id", &DeleteItemArgs::id)),
        command<DeleteItemArgs>("delete_item", CommandKind::Async, remove, arg("id", &DeleteItemArgs::id)),
        command<RenameItemArgs>("rename_item", CommandKind::Async, rename, arg("id", &RenameItemArgs::id),
                                arg("newTitle", &RenameItemArgs::new_title)),
    };
}

}  // namespace qv::library
