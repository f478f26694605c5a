#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace driver {

// Text that others wrote, as the program may show it: a process's name from its command
// line, which any user can make of anything, or what a driver library says went wrong.
// Only printable ASCII is kept (any other byte shows as '?') and it is cut short after
// limit characters ("..." then follows). Neither a terminal nor a label can then be made
// to show something else.
std::string readableText(std::string_view raw, std::size_t limit);

// A process's or a file's name.
inline constexpr std::size_t kReadableNameLimit = 40;
// A driver library's words on its last failure: ours run to about 200 characters.
inline constexpr std::size_t kReadableFailureLimit = 300;

} // namespace driver
