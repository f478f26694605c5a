#pragma once

#include <string>

namespace files {

// Where a file written to path lands: its folder made absolute with every link resolved,
// and its own name as given. A link in the last place is not followed, since it is
// replaced, not written through. The name's bytes are kept as they are.
std::string placeOf(const std::string& path);

// True when writing a and writing b would land on the same file.
bool samePlace(const std::string& a, const std::string& b);

} // namespace files
