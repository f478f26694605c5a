// The end-to-end test's eyes on the Windows program, run under the same wine:
//   inspector windows          the visible top-level windows with controls: title, class,
//                              client origin and size
//   inspector controls TITLE main|dialog
//                              every control of the window titled TITLE, one per line: its
//                              designer name (the designed main window's or dialog's), class,
//                              text, left, top, width, height, visible, enabled, checked, font,
//                              and "icon" for a static control showing an icon (a message box's)
//   inspector click TITLE main|dialog NAME
//                              clicks that button by message (BM_CLICK), for a control another
//                              window covers where there is no window manager to move it
// Fields are tab-separated, texts in UTF-8 with line ends shown as \n; exit 1 when no window
// has the title.
#include "inspect.h"

#include "forms/controls.h"
#include "win32_window/layout_specs.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    std::string shown;
    for (wchar_t c : text) {
        if (c == L'\r') {
            continue;
        }
        if (c == L'\n') {
            shown += "\\n";
            continue;
        }
        char bytes[8];
        const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, 8, nullptr, nullptr);
        shown.append(bytes, std::size_t(n > 0 ? n : 0));
    }
    return shown;
}

void printWindow(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    std::printf("%s\t%s\t%ld\t%ld\t%ld\t%ld\n", utf8(inspect::textOf(window)).c_str(),
                utf8(name).c_str(), origin.x, origin.y, client.right, client.bottom);
}

BOOL CALLBACK printIfTitled(HWND window, LPARAM) {
    if (IsWindowVisible(window) && GetWindowTextLengthW(window) > 0 &&
        GetWindow(window, GW_CHILD)) {
        printWindow(window);
    }
    return TRUE;
}

// A control's designer name in the designed main window or dialog, "?" for any other.
const char* designerName(int id, bool main) {
    const int index = id - win32::kFirstControlId;
    if (main && index >= 0 && index < forms::kMainControlCount) {
        return forms::controlName(static_cast<forms::MainControl>(index));
    }
    if (!main && index >= 0 && index < forms::kDialogControlCount) {
        return forms::controlName(static_cast<forms::DialogControl>(index));
    }
    return "?";
}

struct Search {
    const wchar_t* title;
    HWND found;
};

// The visible window with that title that has controls: FindWindow may hand back another
// top-level window of the same title first.
BOOL CALLBACK findTitled(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (IsWindowVisible(window) && inspect::textOf(window) == search->title &&
        GetWindow(window, GW_CHILD)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"windows") == 0) {
        EnumWindows(printIfTitled, 0);
        return 0;
    }
    if (argc == 5 && std::wcscmp(argv[1], L"click") == 0) {
        Search search{argv[2], nullptr};
        EnumWindows(findTitled, reinterpret_cast<LPARAM>(&search));
        const bool main = std::wcscmp(argv[3], L"main") == 0;
        const std::string wanted = utf8(argv[4]);
        for (const inspect::Control& c : inspect::controls(search.found)) {
            if (wanted == designerName(c.id, main)) {
                SendMessageW(c.handle, BM_CLICK, 0, 0);
                return 0;
            }
        }
        std::fprintf(stderr, "no control %s in %s\n", wanted.c_str(), utf8(argv[2]).c_str());
        return 1;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"controls") == 0) {
        const bool main = std::wcscmp(argv[3], L"main") == 0;
        Search search{argv[2], nullptr};
        EnumWindows(findTitled, reinterpret_cast<LPARAM>(&search));
        HWND window = search.found;
        if (!window) {
            std::fprintf(stderr, "no window titled %s\n", utf8(argv[2]).c_str());
            return 1;
        }
        printWindow(window);
        for (const inspect::Control& c : inspect::controls(window)) {
            if (c.className == L"tooltips_class32") {
                continue;
            }
            const char* name = designerName(c.id, main);
            // An icon control with an icon in it: a box without one may keep an empty one.
            const bool icon = c.className == L"Static" && (c.style & SS_TYPEMASK) == SS_ICON &&
                              SendMessageW(c.handle, STM_GETICON, 0, 0) != 0;
            std::printf("%s\t%s\t%s\t%ld\t%ld\t%ld\t%ld\t%d\t%d\t%d\t%s\t%s\n", name,
                        utf8(c.className).c_str(), utf8(c.text).c_str(), c.place.left, c.place.top,
                        c.place.right - c.place.left, c.place.bottom - c.place.top, c.visible,
                        c.enabled, c.checked, utf8(c.font).c_str(), icon ? "icon" : "");
        }
        return 0;
    }
    std::fputs("usage: inspector windows | inspector controls TITLE main|dialog | "
               "inspector click TITLE main|dialog NAME\n",
               stderr);
    return 2;
}
