// UTF-8 (how paths and names travel above platform/) to and from the UTF-16 of Windows' calls.
#pragma once

#include <string>

namespace corvalink::win {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

}  // namespace corvalink::win
