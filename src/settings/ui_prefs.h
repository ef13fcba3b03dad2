/*
 * Describes how the interface preferences are held in memory and named in JSON. Each record lists
 * its members in json_record and each enumeration its names in json_enum, and reading and writing
 * both work from these lists. The records nest: UiPrefs holds one LibraryFilter of its own and one
 * per folder id, and a filter holds visibility flags, sort criteria and two order lists. The
 * member initialisers are the defaults, so they also decide what a stored file without a given key
 * means.
 */
#pragma once
// The interface's preferences ("ui_prefs" of "config.json") and the library list filter. The core
// keeps them for the web interface and acts on two members only: startMaximized (setup hook) and
// folderFilters (the library's folder deletion removes the folder's entry).
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::settings {

enum class FilterStatus { Queued, Processing, Complete, Error, Cancelled };
// Names pair with enumerators by position, so a new status needs its name at the same place.
// StatusFilter and the default status_order list the statuses separately and need it as well.
constexpr auto json_enum(FilterStatus) {
    return records::enum_names<FilterStatus>("FilterStatus", "queued", "processing", "complete", "error",
                                             "cancelled");
}

// Folders are not a kind here, although KindFilter has a flag for them, so kind_order cannot place
// them.
enum class FilterKind { Download, Recording, Vod, Edit, Upload };
constexpr auto json_enum(FilterKind) {
    return records::enum_names<FilterKind>("FilterKind", "download", "recording", "vod", "edit", "upload");
}

// An unknown name in a stored criterion refuses the whole preferences record, so removing a key
// here makes files that still use it unreadable.
enum class SortKey { Status, Kind, Date, Title, Duration, Platform };
constexpr auto json_enum(SortKey) {
    return records::enum_names<SortKey>("SortKey", "status", "kind", "date", "title", "duration", "platform");
}

enum class SortDirection { Asc, Desc };
constexpr auto json_enum(SortDirection) {
    return records::enum_names<SortDirection>("SortDirection", "asc", "desc");
}

// The flags start true, so a stored filter that lacks a newly added flag shows that kind instead
// of hiding it.
struct KindFilter {
    bool download = true;
    bool recording = true;
    bool vod = true;
    bool edit = true;
    bool upload = true;
    bool folders = true;

    static constexpr auto json_record() {
        using records::field;
        using K = KindFilter;
        return records::record<K>("KindFilter", field("download", &K::download),
                                  field("recording", &K::recording), field("vod", &K::vod),
                                  field("edit", &K::edit), field("upload", &K::upload),
                                  field("folders", &K::folders))
            .objects_only();
    }
};

// There is one flag per FilterStatus value, stored by name: {"error": false} alone leaves the
// other four true.
struct StatusFilter {
    bool queued = true;
    bool processing = true;
    bool complete = true;
    bool error = true;
    bool cancelled = true;

    static constexpr auto json_record() {
        using records::field;
        using S = StatusFilter;
        return records::record<S>("StatusFilter", field("queued", &S::queued),
                                  field("processing", &S::processing), field("complete", &S::complete),
                                  field("error", &S::error), field("cancelled", &S::cancelled))
            .objects_only();
    }
};

struct SortCriterion {
    SortKey key = SortKey::Status;
    SortDirection direction = SortDirection::Asc;

    static constexpr auto json_record() {
        using records::field;
        // Both keys are required despite the initialisers: {"key": "date"} alone is refused, not
        // read as ascending.
        return records::record<SortCriterion>("SortCriterion", field("key", &SortCriterion::key).required(),
                                              field("direction", &SortCriterion::direction).required())
            .objects_only();
    }
};

struct LibraryFilter {
    KindFilter show_kinds;
    StatusFilter show_statuses;
    // The position in the list is part of the setting, and by default status stands ahead of date.
    std::vector<SortCriterion> sort_criteria{{SortKey::Status, SortDirection::Asc},
                                             {SortKey::Date, SortDirection::Desc}};
    std::vector<FilterStatus> status_order{FilterStatus::Queued, FilterStatus::Processing,
                                           FilterStatus::Complete, FilterStatus::Error,
                                           FilterStatus::Cancelled};
    std::vector<FilterKind> kind_order{FilterKind::Download, FilterKind::Recording, FilterKind::Vod,
                                       FilterKind::Edit, FilterKind::Upload};

    static constexpr auto json_record() {
        using records::field;
        using L = LibraryFilter;
        return records::record<L>("LibraryFilter", field("showKinds", &L::show_kinds),
                                  field("showStatuses", &L::show_statuses),
                                  field("sortCriteria", &L::sort_criteria),
                                  field("statusOrder", &L::status_order), field("kindOrder", &L::kind_order))
            .objects_only();
    }
};

struct UiPrefs {
    bool save_list_preview_volume = true;
    double list_preview_volume = 1.0;
    bool save_download_link = true;
    std::string download_link;
    LibraryFilter library_filter;
    // Empty by default. Each entry is a complete LibraryFilter, so a key missing from it takes the
    // built-in default and not the value in library_filter above.
    std::map<std::string, LibraryFilter> folder_filters;  // by folder id
    bool adjust_show_folders = true;
    // The two split keys share the default "s" but are stored apart, so changing one leaves the
    // other.
    std::string editor_split_key = "s";
    std::string editor_segment_split_key = "s";
    std::string editor_add_scene_key = "k";
    std::string editor_add_media_key = "m";
    std::string editor_add_audio_key = "a";
    std::string editor_add_zoom_key = "z";
    std::string cut_mark_start_key = "i";
    std::string cut_mark_end_key = "o";
    std::string cut_add_clip_key = "c";
    bool start_maximized = true;
    double editor_preview_volume = 1.0;

    // The JSON names are independent of the member names. Renaming a member leaves stored files
    // readable, whereas changing a string makes the old key unknown: it is skipped and the default
    // returns.
    static constexpr auto json_record() {
        using records::field;
        using U = UiPrefs;
        return records::record<U>(
                   "UiPrefs", field("saveListPreviewVolume", &U::save_list_preview_volume),
                   field("listPreviewVolume", &U::list_preview_volume),
                   field("saveDownloadLink", &U::save_download_link),
                   field("downloadLink", &U::download_link), field("libraryFilter", &U::library_filter),
                   field("folderFilters", &U::folder_filters),
                   field("adjustShowFolders", &U::adjust_show_folders),
                   field("editorSplitKey", &U::editor_split_key),
                   field("editorSegmentSplitKey", &U::editor_segment_split_key),
                   field("editorAddSceneKey", &U::editor_add_scene_key),
                   field("editorAddMediaKey", &U::editor_add_media_key),
                   field("editorAddAudioKey", &U::editor_add_audio_key),
                   field("editorAddZoomKey", &U::editor_add_zoom_key),
                   field("cutMarkStartKey", &U::cut_mark_start_key),
                   field("cutMarkEndKey", &U::cut_mark_end_key), field("cutAddClipKey", &U::cut_add_clip_key),
                   field("startMaximized", &U::start_maximized),
                   field("editorPreviewVolume", &U::editor_preview_volume))
            .objects_only();
    }
};

// Equal to what reading an empty object gives.
UiPrefs default_ui_prefs();
LibraryFilter default_library_filter();

// Absent members take their defaults at every depth; unknown keys are skipped; a wrong type or an
// unknown enumeration name anywhere refuses the whole record.
Result<UiPrefs> ui_prefs_from_json(const Json& value);
// A filter read on its own follows the same rules, so {} gives the default filter.
Result<LibraryFilter> library_filter_from_json(const Json& value);
// Every member, always, in declaration order.
Json ui_prefs_to_json(const UiPrefs& prefs);
Json library_filter_to_json(const LibraryFilter& filter);

// "ui-prefs://changed" with the record; a failure is answered and every caller ignores it.
Result<void> emit_ui_prefs_changed(const UiPrefs& prefs);

}  // namespace qv::settings
