#pragma once
// Joins the segments an edit starts from into one new file in ".editor_compiled" with the merge
// command, reporting "editor-compile://progress" as bare percent numbers. Not a library job: no item,
// no activity event, no job priority.
//
//     auto compiled = TRY(compile_editor_source(states, segments));   // {".editor_compiled/<uuid>.mp4", …}
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "merge/segment.h"
#include "records/records.h"
#include "shell/states.h"

namespace qv::editor {

struct CompiledEditorSource {
    std::string rel;
    double duration_seconds = 0;
    std::optional<std::uint32_t> width;  // null exactly when the size was not found
    std::optional<std::uint32_t> height;

    static constexpr auto json_record() {
        using records::field;
        using C = CompiledEditorSource;
        return records::record<C>("CompiledEditorSource", field("rel", &C::rel),
                                  field("durationSeconds", &C::duration_seconds), field("width", &C::width),
                                  field("height", &C::height));
    }
};

Result<CompiledEditorSource> compile_editor_source(ManagedStates& states,
                                                   const std::vector<merge::MergeSegment>& segments);

}  // namespace qv::editor
