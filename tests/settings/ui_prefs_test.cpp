/*
 * Checks how UI preferences are read from JSON and written back: the complete defaults, what
 * absent members turn into at each depth, and the error texts for input of the wrong shape. Absent
 * and unknown members are tolerated, while a member of the wrong type or an unknown name in a list
 * makes the whole conversion fail. Texts go through the records parser first and then through the
 * reader under test.
 */
#include <gtest/gtest.h>

#include "records/records.h"
#include "settings/ui_prefs.h"

namespace qv::settings {
namespace {

// The result is unwrapped without a check, so pass only valid JSON; a refusal under test must come
// from the reader, not from the parser.
Json parse(std::string_view text) {
    return records::parse_json(text).value();
}

TEST(UiPrefs, DefaultsAreWrittenWhole) {
    EXPECT_EQ(
        dump_compact(ui_prefs_to_json(default_ui_prefs())),
        R"({"saveListPreviewVolume":true,"listPreviewVolume":1.0,"saveDownloadLink":true,"downloadLink":"",)"
        R"("libraryFilter":{"showKinds":{"download":true,"recording":true,"vod":true,"edit":true,"upload":true,)"
        R"("folders":true},"showStatuses":{"queued":true,"processing":true,"complete":true,"error":true,)"
        R"("cancelled":true},"sortCriteria":[{"key":"status","direction":"asc"},{"key":"date","direction":"desc"}],)"
        R"("statusOrder":["queued","processing","complete","error","cancelled"],)"
        R"("kindOrder":["download","recording","vod","edit","upload"]},"folderFilters":{},)"
        R"("adjustShowFolders":true,"editorSplitKey":"s","editorSegmentSplitKey":"s","editorAddSceneKey":"k",)"
        R"("editorAddMediaKey":"m","editorAddAudioKey":"a","editorAddZoomKey":"z","cutMarkStartKey":"i",)"
        R"("cutMarkEndKey":"o","cutAddClipKey":"c","startMaximized":true,"editorPreviewVolume":1.0})");
    // Ties the reader's own fallbacks to default_ui_prefs: a default changed in just one of the
    // two places shows up here.
    EXPECT_EQ(ui_prefs_to_json(*ui_prefs_from_json(Json::object())), ui_prefs_to_json(default_ui_prefs()));
}

TEST(UiPrefs, AbsentMembersDefaultAtEveryDepth) {
    // Covers the lenient side in one record: an integer 2 for a fractional volume, an unknown
    // status `moving`, lists given as empty, a kind listed twice and a folder id that occurs
    // twice.
    auto prefs = ui_prefs_from_json(parse(R"({"startMaximized": false, "listPreviewVolume": 2,
        "libraryFilter": {"showStatuses": {"error": false, "moving": true},
                          "sortCriteria": [], "kindOrder": ["vod", "vod"]},
        "folderFilters": {"f1": {}, "f2": {"showKinds": {"vod": false}}, "f1": {"statusOrder": []}}})"));
    ASSERT_TRUE(prefs) << prefs.error_text();
    EXPECT_FALSE(prefs->start_maximized);
    EXPECT_EQ(prefs->list_preview_volume, 2.0);
    EXPECT_TRUE(prefs->save_download_link);
    const auto& filter = prefs->library_filter;
    EXPECT_FALSE(filter.show_statuses.error);
    EXPECT_TRUE(filter.show_statuses.cancelled);
    // A list that is present but empty stays empty; the two default sort criteria apply only when
    // the member is absent.
    EXPECT_TRUE(filter.sort_criteria.empty());
    // Repeated kinds are kept as given, without removing the duplicate.
    EXPECT_EQ(filter.kind_order, (std::vector<FilterKind>{FilterKind::Vod, FilterKind::Vod}));
    // The unknown `moving` is not carried through to the output.
    EXPECT_EQ(library_filter_to_json(filter)["showStatuses"].dump(),
              R"({"queued":true,"processing":true,"complete":true,"error":false,"cancelled":true})");
    // The text has three members but two ids, since the second `f1` replaces the first.
    ASSERT_EQ(prefs->folder_filters.size(), 2u);
    EXPECT_TRUE(prefs->folder_filters.at("f1").status_order.empty())
        << "a repeated folder id keeps the later filter";
    EXPECT_FALSE(prefs->folder_filters.at("f2").show_kinds.vod);
    // The volume given as 2 is written as a fractional number.
    EXPECT_EQ(dump_compact(ui_prefs_to_json(*prefs)["listPreviewVolume"]), "2.0");
}

TEST(UiPrefs, WrongTypesAndUnknownNamesRefuseTheWholeRecord) {
    struct Case {
        const char* json;
        const char* refusal;
    };
    // Names in lists are matched exactly, so `Asc` is not `asc`. Unlike an unknown member of
    // `showStatuses`, an unknown name in `statusOrder` is refused. `folders` is a switch in
    // `showKinds` but no value for `kindOrder`. The list of expected names reads "`a` or `b`" for
    // two and "one of" for more.
    const Case cases[] = {
        {R"({"downloadLink": null})", "invalid type: null, expected a string"},
        {R"({"listPreviewVolume": "1"})", "invalid type: string \"1\", expected f64"},
        {R"({"libraryFilter": {"sortCriteria": [{"key": "date"}]}})", "missing field `direction`"},
        {R"({"libraryFilter": {"sortCriteria": [{"key": "date", "direction": "Asc"}]}})",
         "unknown variant `Asc`, expected `asc` or `desc`"},
        {R"({"libraryFilter": {"statusOrder": ["moving"]}})",
         "unknown variant `moving`, expected one of `queued`, `processing`, `complete`, `error`, "
         "`cancelled`"},
        {R"({"libraryFilter": {"kindOrder": ["folders"]}})",
         "unknown variant `folders`, expected one of `download`, `recording`, `vod`, `edit`, `upload`"},
        {R"({"folderFilters": []})", "invalid type: sequence, expected a map"},
        {R"({"folderFilters": {"f": null}})", "invalid type: null, expected struct LibraryFilter"},
        {R"({"libraryFilter": {"showKinds": {"vod": 1}}})", "invalid type: integer `1`, expected a boolean"},
        {R"("prefs")", "invalid type: string \"prefs\", expected struct UiPrefs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui_prefs_from_json(parse(c.json)).error_text(), c.refusal) << c.json;
}

}  // namespace
}  // namespace qv::settings
