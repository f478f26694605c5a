#pragma once

#include "driver/windows_text.h"

#include <string>
#include <string_view>

namespace win32 {

using driver::utf8;
using driver::wide;
inline std::wstring wide(std::u16string_view text) {
    return {text.begin(), text.end()};
}
inline std::u16string utf16(std::wstring_view text) {
    return {text.begin(), text.end()};
}

// A message box's text: a carriage return alone ends a line in the designed texts, and
// a box breaks its lines at CR LF.
inline std::wstring boxLines(std::wstring_view text) {
    std::wstring lines;
    lines.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            lines += L"\r\n";
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
        } else {
            lines += text[i];
        }
    }
    return lines;
}

} // namespace win32
