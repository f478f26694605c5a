#pragma once

// Reads a window's controls back as a user sees them, from inside the program or from
// another one: class, text, place and size within the window's client area, visible,
// enabled, and the font the control was given.
#include <windows.h>

#include <string>
#include <vector>

namespace readback {

struct Control {
    HWND handle = nullptr;
    int id = 0;
    std::wstring className;
    std::wstring text;
    RECT place{}; // in the top-level window's client coordinates
    bool visible = false;
    bool enabled = false;
    int checked = -1;   // a button's BM_GETCHECK; -1 for other controls
    LONG_PTR style = 0; // its window style
    std::wstring font;  // "face|points|bold|italic", as the program describes it
};

inline std::wstring fontOf(HWND control) {
    const auto atom =
        static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(control, L"KorvixFont")));
    wchar_t name[256] = L"";
    return atom && GlobalGetAtomNameW(atom, name, 256) ? std::wstring(name) : std::wstring();
}

inline std::wstring textOf(HWND window) {
    wchar_t text[1024] = L"";
    // WM_GETTEXT, not GetWindowText: it reads another program's controls too.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, nullptr);
    return text;
}

// A top-level window's title, as Windows keeps it: read without a message to the program,
// so that it answers at once while the program is busy.
inline std::wstring titleOf(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

struct Found {
    HWND top;
    std::vector<Control>* controls;
};

inline BOOL CALLBACK addControl(HWND window, LPARAM data) {
    auto* context = reinterpret_cast<Found*>(data);
    Control control;
    control.handle = window;
    control.id = GetDlgCtrlID(window);
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    control.className = name;
    control.text = textOf(window);
    GetWindowRect(window, &control.place);
    MapWindowPoints(nullptr, context->top, reinterpret_cast<POINT*>(&control.place), 2);
    control.visible = IsWindowVisible(window) != FALSE;
    control.enabled = IsWindowEnabled(window) != FALSE;
    control.font = fontOf(window);
    control.style = GetWindowLongPtrW(window, GWL_STYLE);
    if (control.className == L"Button") {
        control.checked = int(SendMessageW(window, BM_GETCHECK, 0, 0));
    }
    context->controls->push_back(control);
    return TRUE;
}

inline std::vector<Control> controls(HWND top) {
    std::vector<Control> found;
    Found context{top, &found};
    EnumChildWindows(top, addControl, reinterpret_cast<LPARAM>(&context));
    return found;
}

} // namespace readback
