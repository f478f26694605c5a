#include "win32_window/fonts.h"

#include "win32_window/units.h"

namespace win32 {

HFONT createFont(const FontSpec& font, int dpi) {
    return CreateFontW(fontHeight(font.points, dpi), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL,
                       font.italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font.face.c_str());
}

FontCache::~FontCache() {
    clear();
}

HFONT FontCache::get(const FontSpec& font, int dpi) {
    for (const Entry& entry : fonts_) {
        if (entry.dpi == dpi && entry.spec == font) {
            return entry.font;
        }
    }
    HFONT made = createFont(font, dpi);
    fonts_.push_back({font, dpi, made});
    return made;
}

void FontCache::clear() {
    for (const Entry& entry : fonts_) {
        DeleteObject(entry.font);
    }
    fonts_.clear();
}

} // namespace win32
