#pragma once
// Earlier layouts kept "library.json" at the top of the data root. At start, before the library is
// loaded, a copy found only there moves into the default content folder ("content" of the data root,
// whatever the settings choose). Nothing is reported: every failure leaves things as they were.
namespace qv::library {

void move_library_json_from_data_root();

}  // namespace qv::library
