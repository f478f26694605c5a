// The end-to-end test's eyes on the Windows program, run under the same wine:
//   readback windows          the visible top-level windows with controls: title, class,
//                              client origin and size
//   readback controls TITLE main|dialog
//                              every control of the window titled TITLE, one per line: its
//                              designer name (the designed main window's or dialog's), class,
//                              text, left, top, width, height, visible, enabled, checked, font,
//                              and "icon" for a static control showing an icon (a message box's)
//   readback click TITLE main|dialog NAME
//                              clicks that button by message (BM_CLICK), for a control another
//                              window covers where there is no window manager to move it
//   readback texts TITLE main|dialog NAME...
//                              the named controls' texts, one per line, read in that order
//   readback wait SECONDS TITLE main|dialog NAME FIELD VALUE
//                              waits until that control's FIELD (text, visible, enabled or
//                              checked) reads VALUE, looking every 10 ms; a VALUE ending in *
//                              matches a text that begins with the rest. Exit 1 at SECONDS,
//                              saying what it last read
//   readback wait SECONDS TITLE shown|gone
//                              waits until a window titled TITLE is shown, or none is
// A click or a key is taken by the program in its own time, later under load, and under
// wine without a window manager hiding a window keeps the program busy for two seconds
// (wine waits that long for a window manager to withdraw it). So the test waits for what
// it did to show, and a wait is met only once the program is back in its message loop:
// a click sent while it is still busy may be lost.
// Fields are tab-separated, texts in UTF-8 with line ends shown as \n; exit 1 when no window
// has the title.
#include "readback.h"

#include "forms/controls.h"
#include "win32_window/layout_plans.h"

#include <cstdio>
#include <cstdlib>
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
    std::printf("%s\t%s\t%ld\t%ld\t%ld\t%ld\n", utf8(readback::titleOf(window)).c_str(),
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
    if (IsWindowVisible(window) && readback::titleOf(window) == search->title &&
        GetWindow(window, GW_CHILD)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND titled(const wchar_t* title) {
    Search search{title, nullptr};
    EnumWindows(findTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct ById {
    int id;
    HWND found;
};

BOOL CALLBACK findId(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ById*>(data);
    if (GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The control's field as the controls verb prints it, "(no control)" when there is none.
// Only that field is read: a look every 10 ms must not keep the program busy.
std::string fieldOf(HWND window, bool main, const std::string& name, const std::wstring& field) {
    const int count = main ? forms::kMainControlCount : forms::kDialogControlCount;
    ById search{0, nullptr};
    for (int index = 0; index < count && !search.found; ++index) {
        if (name == designerName(win32::kFirstControlId + index, main)) {
            search.id = win32::kFirstControlId + index;
            EnumChildWindows(window, findId, reinterpret_cast<LPARAM>(&search));
        }
    }
    HWND control = search.found;
    if (!control) {
        return "(no control)";
    }
    if (field == L"text") {
        return utf8(readback::textOf(control));
    }
    if (field == L"visible") {
        return IsWindowVisible(control) ? "1" : "0";
    }
    if (field == L"enabled") {
        return IsWindowEnabled(control) ? "1" : "0";
    }
    if (field == L"checked") {
        return std::to_string(SendMessageW(control, BM_GETCHECK, 0, 0));
    }
    return "(no field " + utf8(field) + ")";
}

bool matches(const std::string& seen, const std::string& wanted) {
    if (!wanted.empty() && wanted.back() == '*') {
        return seen.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    }
    return seen == wanted;
}

// True once the window's thread has taken every message sent before this one: it is
// waiting for input again, not inside a handler.
bool responsive(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 250, &result) != 0;
}

int waitFor(int argc, wchar_t** argv) {
    const DWORD limit = DWORD(_wtof(argv[2]) * 1000);
    const wchar_t* title = argv[3];
    const std::wstring what = argv[4];
    const bool forWindow = argc == 5 && (what == L"shown" || what == L"gone");
    if (!forWindow && !(argc == 8 && (what == L"main" || what == L"dialog"))) {
        return 2;
    }
    const DWORD start = GetTickCount();
    std::string seen;
    for (;;) {
        HWND window = titled(title);
        if (forWindow) {
            if (window ? what == L"shown" && responsive(window) : what == L"gone") {
                return 0;
            }
            seen = window ? "shown" : "gone";
        } else if (window && !responsive(window)) {
            seen = "(busy)";
        } else if (window) {
            seen = fieldOf(window, what == L"main", utf8(argv[5]), argv[6]);
            if (matches(seen, utf8(argv[7]))) {
                return 0;
            }
        } else {
            seen = "(no window)";
        }
        if (GetTickCount() - start >= limit) {
            std::fprintf(stderr, "waited %.1f s; last read: %s\n", limit / 1000.0, seen.c_str());
            return 1;
        }
        Sleep(10);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"windows") == 0) {
        EnumWindows(printIfTitled, 0);
        return 0;
    }
    if (argc >= 5 && std::wcscmp(argv[1], L"texts") == 0) {
        HWND window = titled(argv[2]);
        if (!window) {
            std::fprintf(stderr, "no window titled %s\n", utf8(argv[2]).c_str());
            return 1;
        }
        for (int i = 4; i < argc; ++i) {
            std::printf("%s\n",
                        fieldOf(window, std::wcscmp(argv[3], L"main") == 0, utf8(argv[i]), L"text")
                            .c_str());
        }
        return 0;
    }
    if (argc >= 5 && std::wcscmp(argv[1], L"wait") == 0) {
        if (const int code = waitFor(argc, argv); code != 2) {
            return code;
        }
    }
    if (argc == 5 && std::wcscmp(argv[1], L"click") == 0) {
        const bool main = std::wcscmp(argv[3], L"main") == 0;
        const std::string wanted = utf8(argv[4]);
        for (const readback::Control& c : readback::controls(titled(argv[2]))) {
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
        HWND window = titled(argv[2]);
        if (!window) {
            std::fprintf(stderr, "no window titled %s\n", utf8(argv[2]).c_str());
            return 1;
        }
        printWindow(window);
        for (const readback::Control& c : readback::controls(window)) {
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
    std::fputs("usage: readback windows | readback controls TITLE main|dialog | "
               "readback click TITLE main|dialog NAME | "
               "readback texts TITLE main|dialog NAME... | "
               "readback wait SECONDS TITLE main|dialog NAME FIELD VALUE | "
               "readback wait SECONDS TITLE shown|gone\n",
               stderr);
    return 2;
}
