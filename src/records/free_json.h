#pragma once
// Free JSON values the core keeps for the interface without reading them (caption styles, asset groups)
// are held in one normal form, so that what is stored and answered does not depend on key order.
#include "base/json.h"

namespace qv::records {

// A copy whose objects list their keys in ascending byte order at every depth.
Json with_sorted_keys(const Json& value);

}  // namespace qv::records
