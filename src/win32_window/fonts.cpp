/*
 * Turns a font plan into GDI font handles. createFont picks a GDI family from the kind nearMatches
 * reports and takes the face name from installedFace, which asks GDI what is installed and
 * remembers the answer for the life of the process. FontCache keeps one handle for each
 * combination of plan, DPI and pixel height, and owns them all.
 */
#include "win32_window/fonts.h"

#include "forms/fonts.h"
#include "win32_window/units.h"

#include <map>

namespace win32 {
namespace {

int CALLBACK found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM any) {
    *reinterpret_cast<bool*>(any) = true;
    // Zero ends the enumeration: one match is enough.
    return 0;
}

bool installed(const std::wstring& face) {
    // lfFaceName holds LF_FACESIZE characters with its terminator, so a longer name could not be
    // asked for. An empty name would match every face. The zeroed LOGFONTW supplies the terminator
    // that copy does not write.
    if (face.empty() || face.size() >= LF_FACESIZE) {
        return false;
    }
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, face.size());
    bool any = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, found, reinterpret_cast<LPARAM>(&any), 0);
    ReleaseDC(nullptr, screen);
    return any;
}

} // namespace

std::wstring installedFace(const std::wstring& face) {
    static std::map<std::wstring, std::wstring> resolved;
    if (const auto known = resolved.find(face); known != resolved.end()) {
        return known->second;
    }
    // Stays the designed face when neither it nor a near match is installed, and that outcome is
    // remembered too.
    std::wstring chosen = face;
    if (!installed(face)) {
        const std::u16string designed(face.begin(), face.end());
        for (const std::u16string_view match : forms::nearMatches(designed).families) {
            const std::wstring candidate(match.begin(), match.end());
            if (installed(candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    return resolved[face] = chosen;
}

HFONT createFont(const FontPlan& font, int dpi, int pixelHeight) {
    const forms::FontKind kind =
        forms::nearMatches(std::u16string(font.face.begin(), font.face.end())).kind;
    const BYTE family = kind == forms::FontKind::Serif       ? FF_ROMAN
                        : kind == forms::FontKind::SansSerif ? FF_SWISS
                                                             : FF_DONTCARE;
    // A negative height asks GDI for the height of the characters, a positive one for that of the
    // cells, hence the minus.
    return CreateFontW(pixelHeight ? -pixelHeight : fontHeight(font.points, dpi), 0, 0, 0,
                       font.bold ? FW_BOLD : FW_NORMAL, font.italic ? TRUE : FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | family, installedFace(font.face).c_str());
}

FontCache::~FontCache() {
    clear();
}

// The handle stays the cache's: callers must not delete it, and it is void after clear().
HFONT FontCache::get(const FontPlan& font, int dpi, int pixelHeight) {
    for (const Entry& entry : fonts_) {
        if (entry.dpi == dpi && entry.plan == font && entry.pixelHeight == pixelHeight) {
            return entry.font;
        }
    }
    HFONT made = createFont(font, dpi, pixelHeight);
    fonts_.push_back({font, dpi, pixelHeight, made});
    return made;
}

void FontCache::clear() {
    for (const Entry& entry : fonts_) {
        DeleteObject(entry.font);
    }
    fonts_.clear();
}

} // namespace win32
