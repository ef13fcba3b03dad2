#pragma once
// A library item: one piece of media the program made or took in (a download, a live recording, an
// editor render, merge or caption burn, an imported file), as "library.json" keeps it.
//
//     LibraryItem item{.id = new_item_id(), .title = "Clip", .file_name = "Clip/Clip.mp4",
//                      .type = ItemType::Download, .status = ItemStatus::Queued, .date = now_rfc3339()};
//     std::string text = library_items_text(items, JsonForm::Pretty);   // "library.json"
//     Result<LibraryItem> read = read_library_item(element);            // strict: refusal drops the item
//
// Both written forms hold the 27 keys in one fixed order; every absent value is null except
// "mergeTarget", which is left out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "caption_burn/caption_job.h"
#include "editor/job.h"
#include "merge/segment.h"
#include "records/records.h"

namespace qv::library {

enum class ItemType { Download, Recording, Edit, Upload };
constexpr auto json_enum(ItemType) {
    return records::enum_names<ItemType>("ItemType", "download", "recording", "edit", "upload");
}

enum class ItemStatus { Queued, Processing, Complete, Error, Cancelled, Moving };
constexpr auto json_enum(ItemStatus) {
    return records::enum_names<ItemStatus>("ItemStatus", "queued", "processing", "complete", "error",
                                           "cancelled", "moving");
}

// Automation profile choices of an item; only present values are written, so none at all is {}.
struct ItemAutomation {
    std::optional<std::string> extract;  // extract profile id
    std::optional<std::string> end;      // end profile id
    std::optional<Json> overrides;       // stored unchanged; null reads as absent
    std::optional<std::string> batch;    // automation batch id

    bool operator==(const ItemAutomation&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using A = ItemAutomation;
        return records::record<A>("ItemAutomation",                             //
                                  field("extract", &A::extract).omit_absent(),  //
                                  field("end", &A::end).omit_absent(),          //
                                  field("overrides", &A::overrides).omit_absent(),
                                  field("batch", &A::batch).omit_absent())
            .objects_only();
    }
};

// A marker set from chat while recording.
struct RecordingMarker {
    std::string id;
    std::string channel;
    std::string nick;
    std::string text;
    double at_seconds = 0;
    std::string created_at;

    bool operator==(const RecordingMarker&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using M = RecordingMarker;
        return records::record<M>("RecordingMarker",                              //
                                  field("id", &M::id).required(),                 //
                                  field("channel", &M::channel).required(),       //
                                  field("nick", &M::nick).required(),             //
                                  field("text", &M::text).required(),             //
                                  field("atSeconds", &M::at_seconds).required(),  //
                                  field("createdAt", &M::created_at).required())
            .objects_only();
    }
};

// A clip requested from chat while recording, with the item made for it.
struct RecordingClipLog {
    std::string id;
    std::string channel;
    std::string nick;
    std::string name;
    double seconds = 0;
    double start_seconds = 0;
    double end_seconds = 0;
    std::string clip_item_id;
    std::string created_at;

    bool operator==(const RecordingClipLog&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using C = RecordingClipLog;
        return records::record<C>("RecordingClipLog",                                   //
                                  field("id", &C::id).required(),                       //
                                  field("channel", &C::channel).required(),             //
                                  field("nick", &C::nick).required(),                   //
                                  field("name", &C::name).required(),                   //
                                  field("seconds", &C::seconds).required(),             //
                                  field("startSeconds", &C::start_seconds).required(),  //
                                  field("endSeconds", &C::end_seconds).required(),      //
                                  field("clipItemId", &C::clip_item_id).required(),     //
                                  field("createdAt", &C::created_at).required())
            .objects_only();
    }
};

struct LibraryItem {
    std::string id;
    std::string title;
    std::optional<std::string> file_name;  // relative to the item's files base; first piece = job folder
    ItemType type{};
    ItemStatus status{};
    std::string date;  // now_rfc3339 at creation
    std::optional<std::string> thumbnail_file;
    std::optional<double> duration_seconds;
    std::optional<std::string> source_url;
    std::optional<std::string> cut_start;  // time texts handed to the tools unchanged
    std::optional<std::string> cut_end;
    std::optional<std::vector<merge::MergeSegment>> merge_segments;
    std::optional<merge::MergeTarget> merge_target;
    std::optional<editor::EditorJob> editor_job;
    std::optional<caption_burn::CaptionJob> caption_job;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> folder_id;        // the folder that lists the item; none: the top level
    std::optional<std::string> files_folder_id;  // the folder whose directory holds its files; none: content
    std::vector<std::string> clip_channels;
    std::vector<std::string> mark_channels;
    std::vector<RecordingMarker> markers;
    std::vector<RecordingClipLog> clip_logs;
    std::vector<std::string> co_extract_ids;
    std::optional<std::uint32_t> max_height;
    std::vector<std::string> chat_channels;
    std::optional<ItemAutomation> automation;

    bool operator==(const LibraryItem&) const = default;

    // The nested jobs are read by their own modules' stored-form readers.
    static constexpr auto json_record() {
        using records::field;
        using I = LibraryItem;
        return records::record<I>("LibraryItem",                                           //
                                  field("id", &I::id).required(),                          //
                                  field("title", &I::title).required(),                    //
                                  field("fileName", &I::file_name),                        //
                                  field("type", &I::type).required(),                      //
                                  field("status", &I::status).required(),                  //
                                  field("date", &I::date).required(),                      //
                                  field("thumbnailFile", &I::thumbnail_file),              //
                                  field("durationSeconds", &I::duration_seconds),          //
                                  field("sourceUrl", &I::source_url),                      //
                                  field("cutStart", &I::cut_start),                        //
                                  field("cutEnd", &I::cut_end),                            //
                                  field("mergeSegments", &I::merge_segments),              //
                                  field("mergeTarget", &I::merge_target).omit_absent(),    //
                                  field("editorJob", &I::editor_job).repeats_collapsed(),  //
                                  field("captionJob", &I::caption_job),                    //
                                  field("width", &I::width),                               //
                                  field("height", &I::height),                             //
                                  field("folderId", &I::folder_id),                        //
                                  field("filesFolderId", &I::files_folder_id),             //
                                  field("clipChannels", &I::clip_channels),                //
                                  field("markChannels", &I::mark_channels),                //
                                  field("markers", &I::markers),                           //
                                  field("clipLogs", &I::clip_logs),                        //
                                  field("coExtractIds", &I::co_extract_ids),               //
                                  field("maxHeight", &I::max_height),                      //
                                  field("chatChannels", &I::chat_channels),                //
                                  field("automation", &I::automation))
            .objects_only();
    }
};

enum class JsonForm {
    Compact,  // events and command answers
    Pretty,   // "library.json": two-space indent, one member per line
};

// The list as one JSON array ("[]" when empty).
std::string library_items_text(const std::vector<LibraryItem>& items, JsonForm form);

// What the storage figures read of an item with a fileName: a few fields, so that a change hands them
// over without copying the whole list.
struct ItemMedia {
    ItemType type = ItemType::Download;
    ItemStatus status = ItemStatus::Queued;
    std::string file_name;
    std::optional<std::string> files_folder_id;
};
// The items that have a fileName, in list order.
std::vector<ItemMedia> media_of(const std::vector<LibraryItem>& items);

// What a change of the list announces, made from the list under its lock so that no copy of it is
// taken: the "library://changed" text (compact) and what the storage figures read.
struct LibraryAnnouncement {
    std::string text;
    std::vector<ItemMedia> media;
};
LibraryAnnouncement library_announcement(const std::vector<LibraryItem>& items);
// The same, its text made from `saved_text`, the pretty text of the same list (what its save wrote).
LibraryAnnouncement library_announcement_of_saved(const std::vector<LibraryItem>& items,
                                                  const std::string& saved_text);

// One element of "library.json"; any refusal (a missing required key, a key given twice when the
// document was parsed keeping repeats, a value of the wrong kind, 1080.0 for a whole number, an
// unknown type or status, one bad marker) refuses the whole item.
Result<LibraryItem> read_library_item(const Json& element);

// A fresh UUID version 4 in hyphenated lower-case text.
std::string new_item_id();

}  // namespace qv::library
