#pragma once
// Gathering the job folders of chosen items into a folder's own directory, one item after another.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "records/records.h"

namespace qv::library {

struct OrganizeResult {
    std::uint64_t moved = 0;
    std::vector<std::string> failed;  // "{title or id}: {reason}", in the order asked

    static constexpr auto json_record() {
        using records::field;
        return records::record<OrganizeResult>("OrganizeResult", field("moved", &OrganizeResult::moved),
                                               field("failed", &OrganizeResult::failed));
    }
};

// Errors only for the folder itself: "Pasta não encontrada.", "A pasta de destino não está acessível: {}".
Result<OrganizeResult> organize_folder_files(LibraryState& library, const FoldersState& folders,
                                             std::string_view folder_id,
                                             const std::vector<std::string>& item_ids);

}  // namespace qv::library
