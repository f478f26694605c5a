#pragma once

#include "forms/views.h"

#include <QString>

#include <string_view>

namespace toolkit {

// The program's name, which a message box given no title of its own shows.
inline constexpr const char* kApplicationTitle = forms::kApplicationTitle;

// The windows' texts as the card logic reads them.
inline std::u16string_view utf16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

} // namespace toolkit
