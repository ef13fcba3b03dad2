/*
 * Takes encoder names from the enum's own spec, without a second table.
 */
#include "tools/encoder_kind.h"

namespace qv::tools {

std::string_view encoder_name(EncoderKind kind) {
    return records::enum_spec<EncoderKind>().name_of(kind);
}

}  // namespace qv::tools
