/*
 * Reduces a path to one comparable string, so that two spellings of one destination can be
 * compared as text.
 */
#include "files/place.h"

#include <filesystem>
#include <system_error>

namespace files {

std::string placeOf(const std::string& path) {
    const std::filesystem::path given(path);
    std::filesystem::path folder = given.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    // When resolving fails, the folder is only made absolute and its links stay unresolved.
    if (error) {
        resolved = std::filesystem::absolute(folder, error);
    }
    return (resolved / given.filename()).lexically_normal().string();
}

bool samePlace(const std::string& a, const std::string& b) {
    return placeOf(a) == placeOf(b);
}

} // namespace files
