#include "tools/encoder_kind.h"

namespace qv::tools {

std::string_view encoder_name(EncoderKind kind) {
    switch (kind) {
        case EncoderKind::Cpu:
            return "cpu";
        case EncoderKind::Nvidia:
            return "nvidia";
        case EncoderKind::Amd:
            return "amd";
        case EncoderKind::Vaapi:
            return "vaapi";
    }
    return "cpu";
}

std::optional<EncoderKind> encoder_from_name(std::string_view name) {
    for (EncoderKind kind : kAllEncoderKinds)
        if (encoder_name(kind) == name) return kind;
    return std::nullopt;
}

}  // namespace qv::tools

namespace qv::records {

Result<tools::EncoderKind> JsonRead<tools::EncoderKind>::read(const Json& value) {
    if (!value.is_string()) return invalid_type(value, "enum EncoderKind");
    const auto& name = value.get_ref<const std::string&>();
    if (auto kind = tools::encoder_from_name(name)) return *kind;
    return error("unknown variant `" + name + "`, expected one of `cpu`, `nvidia`, `amd`, `vaapi`");
}

}  // namespace qv::records
