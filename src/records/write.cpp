/*
 * Turns floating-point numbers into text or JSON values, with separate handling for those that are
 * not finite.
 */
#include "records/write.h"

#include <charconv>
#include <cstdlib>

namespace qv::records {

std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // 1.0 prints as "1" and gains ".0"; "1e+20" has an exponent and stays.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

Json f64_json(double value) {
    if (!std::isfinite(value)) return Json(nullptr);
    return Json(value);
}

Json f32_json(float value) {
    if (!std::isfinite(value)) return Json(nullptr);
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0;
    // Parsing the float's short decimal text avoids the extra digits a direct widening would show.
    std::from_chars(buffer, end, widened);
    return Json(widened);
}

}  // namespace qv::records
