/*
 * Converts between UTF-8 and UTF-16 in two passes: the first has no buffer and learns the size,
 * the second fills a string of that size.
 */
#include "driver/windows_text.h"

#include <windows.h>

namespace driver {

std::wstring wide(std::string_view text) {
    // The Win32 call fails on a length of zero, so empty text returns early.
    if (text.empty()) {
        return {};
    }
    // The length is passed explicitly, so the view needs no terminator and size counts none.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

} // namespace driver
