#pragma once

#include <windows.h>

namespace win32 {

// The windows were laid out in twips, 1/1440 inch; on screen a twip is dpi/1440 pixels.
inline constexpr int kTwipsPerInch = 1440;

constexpr int twipsToPixels(int twips, int dpi) {
    // MulDiv's rounding, half away from zero, without the call.
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>(scaled >= 0 ? (scaled + kTwipsPerInch / 2) / kTwipsPerInch
                                        : (scaled - kTwipsPerInch / 2) / kTwipsPerInch);
}

struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline RECT pixels(const Twips& twips, int dpi) {
    const int left = twipsToPixels(twips.left, dpi);
    const int top = twipsToPixels(twips.top, dpi);
    return {left, top, left + twipsToPixels(twips.width, dpi),
            top + twipsToPixels(twips.height, dpi)};
}

// A font's height in pixels for a size in points (1/72 inch), negative as CreateFontW
// takes a character height rather than a cell height.
constexpr int fontHeight(double points, int dpi) {
    return -static_cast<int>(points * dpi / 72.0 + 0.5);
}

// The DPI a window is shown at: its monitor's where Windows tells each window its own
// (Windows 10 1607 on), else the system's.
int dpiOf(HWND window);

} // namespace win32
