#pragma once
// What each platform's collate file supplies to the shared part (collate_common.cpp).
#include <string>
#include <string_view>

namespace eng::collate_detail {

// Full Unicode case mapping of a text that is not plain ASCII, in the language's rules.
std::string changeCaseUnicode(std::string_view text, const std::string& language, bool upper);

}  // namespace eng::collate_detail
