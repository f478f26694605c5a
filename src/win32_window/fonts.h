#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

// A font as the layout names it: the designed face by its name, size in points, weight
// and slant. Windows has the designed faces; where one is missing, GDI's own
// substitution picks the nearest.
struct FontSpec {
    std::wstring face;
    double points = 8.25;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

HFONT createFont(const FontSpec& font, int dpi);

// The fonts a window's controls use, made once per face, size and DPI, and deleted with
// the cache.
class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    HFONT get(const FontSpec& font, int dpi);
    // Drops every font: after a change of DPI, once no control uses them any more.
    void clear();

private:
    struct Entry {
        FontSpec spec;
        int dpi;
        HFONT font;
    };
    std::vector<Entry> fonts_;
};

} // namespace win32
