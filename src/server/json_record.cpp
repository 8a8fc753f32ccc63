#include "json_record.h"

#include <cmath>
#include <limits>

namespace records {

namespace {

// Integer fields take integers, and floating values that hold a whole number in range.
template <class I>
void readInteger(const nlohmann::json& j, I& out) {
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) out = static_cast<I>(v);
    } else if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if (v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max()) out = static_cast<I>(v);
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // The top bound is -min (a power of two, exact as a double): max itself rounds up to it for
        // 64-bit integers, and converting that is undefined.
        if (std::isfinite(d) && d == std::trunc(d) && d >= static_cast<double>(std::numeric_limits<I>::min()) &&
            d < -static_cast<double>(std::numeric_limits<I>::min()))
            out = static_cast<I>(d);
    }
}

}  // namespace

void readValue(const nlohmann::json& j, int& out) { readInteger(j, out); }
void readValue(const nlohmann::json& j, std::int64_t& out) { readInteger(j, out); }

void readValue(const nlohmann::json& j, double& out) {
    if (j.is_number()) out = j.get<double>();
}

void readValue(const nlohmann::json& j, bool& out) {
    if (j.is_boolean()) out = j.get<bool>();
}

void readValue(const nlohmann::json& j, std::string& out) {
    if (j.is_string()) out = j.get<std::string>();
}

void readValue(const nlohmann::json& j, std::optional<std::string>& out) {
    if (j.is_string()) out = j.get<std::string>();
    else if (j.is_null()) out.reset();
}

}  // namespace records
