#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

// A font as the layout names it: the designed face by its name, size in points, weight
// and slant. Where the designed face is missing (as under wine, or on a Windows without
// the faces Office brings), the first installed of its near matches stands in, the same
// the Linux program picks, and GDI's own substitution where none is.
struct FontPlan {
    std::wstring face;
    double points = 8.25;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontPlan&) const = default;
};

// The designed face where it is installed, else its nearest installed match, else the
// designed face for GDI to substitute.
std::wstring installedFace(const std::wstring& face);

// At the designed size, or pixelHeight pixels high (its characters, not its cells) where
// that is given.
HFONT createFont(const FontPlan& font, int dpi, int pixelHeight = 0);

// The fonts a window's controls use, made once per face, size and DPI, and deleted with
// the cache.
class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    HFONT get(const FontPlan& font, int dpi, int pixelHeight = 0);
    // Drops every font: after a change of DPI, once no control uses them any more.
    void clear();

private:
    struct Entry {
        FontPlan plan;
        int dpi;
        int pixelHeight;
        HFONT font;
    };
    std::vector<Entry> fonts_;
};

} // namespace win32
