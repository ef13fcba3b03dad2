#include "records/free_json.h"

namespace qv::records {

Json with_sorted_keys(const Json& value) {
    // nlohmann's plain json keeps objects in a sorted map, at every depth.
    const nlohmann::json sorted = value;
    return Json(sorted);
}

}  // namespace qv::records
