/*
 * Builds a window and its child controls from plans, lays them out for the current DPI and passes
 * what the user does to onCommand, onCharacter and onClose. The constructor creates the window,
 * then the controls at no size, and layOut gives them place and font; a change of DPI runs layOut
 * again from the same plans. Messages reach handle through windowProc, or through forwardingProc
 * when a frame is the parent. registerClasses must have run before the first Form is made.
 */
#include "win32_window/form.h"

#include "forms/handler_scope.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace win32 {
namespace {

constexpr const wchar_t* kFormClass = L"KorvixForm";
constexpr const wchar_t* kLedClass = L"KorvixLed";
// With its procedure, the id names a subclass, so removal must use the same pair that installed
// it.
constexpr UINT_PTR kForwarding = 1;
constexpr UINT_PTR kMiddleLabel = 2;

// A Led keeps its fill colour in GWLP_USERDATA and its fill style as its text: "0" lit
// (solid), "1" dark (transparent), as the indicators' fill style reads.
LRESULT CALLBACK ledProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        // Room for one character and its terminator. An indicator without text counts as dark.
        wchar_t style[2] = L"1";
        GetWindowTextW(window, style, 2);
        const bool lit = style[0] == L'0';
        // The solid brush is made for this one paint and deleted below; the system brush belongs
        // to Windows and must not be.
        HBRUSH fill = lit ? CreateSolidBrush(COLORREF(GetWindowLongPtrW(window, GWLP_USERDATA)))
                          : GetSysColorBrush(COLOR_BTNFACE);
        FillRect(dc, &area, fill);
        FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        if (lit) {
            DeleteObject(fill);
        }
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_SETTEXT) {
        // The text is stored first, then the repaint asked for, so changing the text is all it
        // takes to switch the indicator.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Names a font in one string: Arial at 8.25 points, bold, gives "Arial|8.25|bold|upright". %g
// drops trailing zeros, so 10.0 reads "10".
std::wstring fontDescription(const FontPlan& font) {
    wchar_t size[32];
    std::swprintf(size, 32, L"%g", font.points);
    return font.face + L"|" + size + (font.bold ? L"|bold" : L"|regular") +
           (font.italic ? L"|italic" : L"|upright");
}

// How far a line's last glyph reaches past its advance, as an italic's does.
int overhang(HDC dc, std::wstring_view line) {
    // abcC is the space after the glyph, negative where the glyph runs into what follows: -2 gives
    // an overhang of 2. An empty line, or a font whose widths cannot be had, counts as none.
    ABC widths{};
    if (line.empty() || !GetCharABCWidthsW(dc, line.back(), line.back(), &widths)) {
        return 0;
    }
    return widths.abcC < 0 ? -widths.abcC : 0;
}

// The most a label's lines reach past their advances.
int overhangOfLines(HDC dc, std::wstring_view text) {
    int most = 0;
    // The loop runs up to and including text.size(), so "ab\n" is taken as "ab" and an empty last
    // line, and an empty text as one empty line. The min turns npos into the end of the text,
    // which lets start pass it and the loop stop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        most = std::max(most, overhang(dc, text.substr(start, end - start)));
        start = end + 1;
    }
    return most;
}

// Whether the text, drawn in the DC's font as a label draws it, fits width by height.
bool fits(HDC dc, const std::wstring& text, bool wordWrap, int width, int height) {
    // DT_CALCRECT draws nothing and sets the rectangle to the room needed. Wrapped text mostly
    // grows downwards, but a single word wider than the box widens it too, so both directions are
    // checked.
    RECT needed{0, 0, width, 0};
    const bool oneLine = !wordWrap && text.find(L'\n') == std::wstring::npos;
    DrawTextW(dc, text.c_str(), -1, &needed,
              DT_CALCRECT | DT_NOPREFIX | (wordWrap ? DT_WORDBREAK : 0) |
                  (oneLine ? DT_SINGLELINE : 0));
    return needed.right - needed.left + overhangOfLines(dc, text) <= width &&
           needed.bottom - needed.top <= height;
}

// A label's text drawn, wrapped at its width, in the middle of its height, as a static
// control draws only a single line.
LRESULT CALLBACK middleLabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
    if (message != WM_PAINT && message != WM_PRINTCLIENT) {
        if (message == WM_NCDESTROY) {
            RemoveWindowSubclass(window, middleLabelProc, kMiddleLabel);
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }
    PAINTSTRUCT paint{};
    // WM_PRINTCLIENT brings the caller's DC in wParam; only WM_PAINT has a BeginPaint, and so an
    // EndPaint, of its own.
    HDC dc = message == WM_PAINT ? BeginPaint(window, &paint) : reinterpret_cast<HDC>(wParam);
    RECT area;
    GetClientRect(window, &area);
    // The colours the form gives its labels.
    auto* back = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(window)));
    FillRect(dc, &area, back ? back : GetSysColorBrush(COLOR_BTNFACE));
    // After the parent's answer, which has set the text colour in this DC and would otherwise
    // replace the grey.
    if (!IsWindowEnabled(window)) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ was =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    // One more than the length for the terminator, then cut to what was really copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    const UINT format =
        DT_WORDBREAK | DT_NOPREFIX |
        ((GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK) == SS_CENTER ? DT_CENTER : DT_LEFT);
    // Measured first, then drawn half the spare height further down: in an area 40 high, text 26
    // high starts at 7. Text higher than its area starts above it and is cut at both ends alike.
    RECT needed = area;
    DrawTextW(dc, text.c_str(), -1, &needed, format | DT_CALCRECT);
    RECT shown = area;
    shown.top += (area.bottom - area.top - (needed.bottom - needed.top)) / 2;
    DrawTextW(dc, text.c_str(), -1, &shown, format);
    // The font belongs to whoever set it on the label, so it must not stay selected in the DC.
    SelectObject(dc, was);
    if (message == WM_PAINT) {
        EndPaint(window, &paint);
    }
    return 0;
}

} // namespace

void Form::registerClasses(HINSTANCE instance) {
    INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&common);

    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = windowProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    // No background brush: ledProc fills the whole client area itself on each paint.
    WNDCLASSEXW led{};
    led.cbSize = sizeof led;
    led.lpfnWndProc = ledProc;
    led.hInstance = instance;
    led.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    led.lpszClassName = kLedClass;
    RegisterClassExW(&led);
}

Form::Form(FormPlan form, std::vector<ControlPlan> controls, HWND owner)
    : plan_(std::move(form)) {
    // The table is complete before any window exists, as messages sent during creation already
    // look controls up in it.
    for (ControlPlan& plan : controls) {
        controls_.push_back({std::move(plan), nullptr});
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The form goes along as the creation parameter, from which windowProc ties window and object
    // together. The size of 100 by 100 only lasts until layOut.
    window_ =
        CreateWindowExW(plan_.exStyle, kFormClass, plan_.title.c_str(), plan_.style, CW_USEDEFAULT,
                        CW_USEDEFAULT, 100, 100, owner, nullptr, instance, this);
    if (plan_.icon) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(plan_.icon));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(plan_.icon));
    }
    dpi_ = dpiOf(window_);
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                               nullptr, instance, nullptr);
    createControls();
    layOut();
}

Form::~Form() {
    for (const Control& control : controls_) {
        // Each control holds one reference to its font atom. Global atoms outlive the window, so
        // the reference is given back while the property can still be read.
        if (const auto atom = static_cast<ATOM>(
                reinterpret_cast<UINT_PTR>(RemovePropW(control.window, kFontProperty)))) {
            GlobalDeleteAtom(atom);
        }
    }
    if (window_) {
        // From here on windowProc finds no form and leaves the messages of the destruction to
        // DefWindowProcW, so none reaches handle by that way.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Only after the windows are gone, as they paint with these brushes.
    for (const auto& [colour, made] : brushes_) {
        DeleteObject(made);
    }
}

// Null for an id that is not in the table. control() then gives a null window, on which the
// Windows calls below fail: text() comes back empty, checked() false.
const Form::Control* Form::find(int id) const {
    for (const Control& control : controls_) {
        if (control.plan.id == id) {
            return &control;
        }
    }
    return nullptr;
}

HWND Form::control(int id) const {
    const Control* found = find(id);
    return found ? found->window : nullptr;
}

void Form::createControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (Control& control : controls_) {
        const ControlPlan& plan = control.plan;
        const wchar_t* kind = L"STATIC";
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        switch (plan.kind) {
        case ControlKind::Label:
            // Centring goes before wrapping, since SS_CENTER wraps by itself. SS_LEFTNOWORDWRAP
            // cuts a line at the edge instead of breaking it.
            style |= SS_NOPREFIX | (plan.align == Align::Centre ? SS_CENTER
                                    : plan.wordWrap             ? SS_LEFT
                                                                : SS_LEFTNOWORDWRAP);
            // SS_CENTERIMAGE centres just a single line; a wrapping label gets middleLabelProc
            // below instead.
            if (plan.middle && !plan.wordWrap) {
                style |= SS_CENTERIMAGE;
            }
            break;
        case ControlKind::TextBox:
        case ControlKind::Display:
            kind = L"EDIT";
            exStyle = WS_EX_CLIENTEDGE;
            style |= ES_AUTOHSCROLL | (plan.align == Align::Centre ? ES_CENTER : ES_LEFT);
            style |= plan.kind == ControlKind::Display ? ES_READONLY : 0;
            style |= plan.tabStop ? WS_TABSTOP : 0;
            break;
        case ControlKind::Toggle:
            kind = L"BUTTON";
            // BS_CHECKBOX, unlike its automatic sister, does not change its own state on a click:
            // the click comes as a command, and setChecked shows the outcome.
            style |= BS_CHECKBOX | BS_PUSHLIKE | (plan.tabStop ? WS_TABSTOP : 0);
            break;
        case ControlKind::Command:
            kind = L"BUTTON";
            style |= BS_PUSHBUTTON | (plan.tabStop ? WS_TABSTOP : 0);
            break;
        case ControlKind::Option:
            // Each a Tab stop where the table gives it a place, as on Linux; the arrows
            // also move within its group.
            kind = L"BUTTON";
            // This kind checks itself and clears the others of its group. A group runs from one
            // WS_GROUP control to the next, so the first option must carry it.
            style |= BS_AUTORADIOBUTTON | BS_PUSHLIKE | (plan.firstOption ? WS_GROUP : 0) |
                     (plan.tabStop ? WS_TABSTOP : 0);
            break;
        case ControlKind::Frame:
            kind = L"BUTTON";
            // WS_CLIPCHILDREN keeps the frame from painting over the controls inside it.
            style |= BS_GROUPBOX | WS_CLIPCHILDREN;
            exStyle = WS_EX_CONTROLPARENT; // Tab goes on into what it holds
            break;
        case ControlKind::Led:
            kind = kLedClass;
            break;
        }
        // A parent must stand before its children in the table, for its window has to exist by
        // now. Parent 0 is the form itself.
        HWND parent = plan.parent ? this->control(plan.parent) : window_;
        const std::wstring caption =
            plan.kind == ControlKind::Led ? std::wstring(L"1") : plan.caption;
        // Created hidden and without size: layOut places it, and it is shown at the end of this
        // loop if the plan says so. The id passed as the menu comes back in the low word of
        // WM_COMMAND.
        control.window = CreateWindowExW(exStyle, kind, caption.c_str(), style, 0, 0, 0, 0, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(plan.id)),
                                         instance, nullptr);
        if (plan.kind == ControlKind::Led) {
            SetWindowLongPtrW(control.window, GWLP_USERDATA, LONG_PTR(plan.fillColour));
        }
        if (plan.kind == ControlKind::Label && plan.middle && plan.wordWrap) {
            SetWindowSubclass(control.window, middleLabelProc, kMiddleLabel, 0);
        }
        if (plan.kind == ControlKind::Frame) {
            // A group box as a container: what its controls tell goes on to the form.
            SetWindowSubclass(control.window, forwardingProc, kForwarding,
                              reinterpret_cast<DWORD_PTR>(this));
        }
        // Typed characters go to onCharacter first. A Display is an edit control too but takes no
        // typing, so it is left as it is.
        if (plan.kind == ControlKind::TextBox) {
            SetWindowSubclass(control.window, forwardingProc, kForwarding,
                              reinterpret_cast<DWORD_PTR>(this));
            // A limit of 0 in the plan leaves the control's own default in force.
            if (plan.maxLength > 0) {
                SendMessageW(control.window, EM_LIMITTEXT, WPARAM(plan.maxLength), 0);
            }
        }
        const FontPlan& font = plan.font ? *plan.font : plan_.font;
        // A window property holds just a handle-sized value, so the description is kept as a
        // global atom and its number stored. The destructor releases it.
        SetPropW(control.window, kFontProperty,
                 reinterpret_cast<HANDLE>(
                     static_cast<UINT_PTR>(GlobalAddAtomW(fontDescription(font).c_str()))));
        if (!plan.tooltip.empty()) {
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            // The tool is named by its window handle, not by a rectangle, and the tooltip watches
            // that window's mouse messages itself, so the message loop need not relay them.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(control.window);
            tool.lpszText = const_cast<wchar_t*>(control.plan.tooltip.c_str());
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        if (plan.value) {
            SendMessageW(control.window, BM_SETCHECK, BST_CHECKED, 0);
        }
        EnableWindow(control.window, plan.enabled);
        if (plan.visible) {
            ShowWindow(control.window, SW_SHOWNA);
        }
    }
}

// Works from the designed sizes and dpi_ alone, never from the present pixels, so repeated changes
// of DPI add up no rounding.
void Form::layOut() {
    RECT client = pixels(plan_.clientSize, dpi_);
    client = {0, 0, client.right - client.left, client.bottom - client.top};
    // The frame as it is drawn at this DPI (Windows 10 1607 on), else at the system's.
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Looked up at run time, since linking to it would keep the program from starting on a Windows
    // that lacks it.
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjustForDpi || !adjustForDpi(&client, plan_.style, FALSE, plan_.exStyle, UINT(dpi_))) {
        AdjustWindowRectEx(&client, plan_.style, FALSE, plan_.exStyle);
    }
    // The adjusted rectangle has grown outwards from 0, 0, so its left and top are negative and
    // the outer size is the difference.
    SetWindowPos(window_, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The order matters for each control: fontFor measures the box just set, and sizeToCaption
    // measures with the font just given. Parents come first in the table, so a label sizing itself
    // finds its parent's final width.
    for (const Control& control : controls_) {
        const RECT place = pixels(control.plan.place, dpi_);
        SetWindowPos(control.window, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(control)), FALSE);
        if (control.plan.sizesItself) {
            sizeToCaption(control);
        }
    }
    InvalidateRect(window_, nullptr, TRUE);
}

// A label's font, made smaller where a stand-in face is too wide for the designed caption
// to fit its designed box (a label sizing itself: the rest of its parent's width), a pixel
// at a time down to three quarters of its height. Every other control has its font as
// designed.
HFONT Form::fontFor(const Control& control) {
    const FontPlan& font = control.plan.font ? *control.plan.font : plan_.font;
    HFONT designed = fonts_.get(font, dpi_);
    if (control.plan.kind != ControlKind::Label) {
        return designed;
    }
    // The text now in the window, not the plan's caption, so the fit holds after setText as well.
    const std::wstring caption = text(control.plan.id);
    if (caption.empty()) {
        return designed;
    }
    RECT place;
    GetWindowRect(control.window, &place);
    // GetWindowRect answers in screen coordinates; both corners are moved into the parent's, where
    // the room to the right can be reckoned.
    MapWindowPoints(nullptr, GetParent(control.window), reinterpret_cast<POINT*>(&place), 2);
    int width = place.right - place.left;
    int height = place.bottom - place.top;
    if (control.plan.sizesItself) {
        RECT parent;
        GetClientRect(GetParent(control.window), &parent);
        // In a parent 300 pixels wide, a label starting at 40 has 260.
        width = parent.right - place.left;
        height = parent.bottom - place.top;
    }
    HDC dc = GetDC(control.window);
    HGDIOBJ was = SelectObject(dc, designed);
    HFONT chosen = designed;
    // fontHeight is negative, as GDI wants character heights, so this is the height in pixels.
    // From 20 the floor is 15; from 11 it is 33 / 4 = 8, and 10, 9 and 8 are tried. The font at
    // the floor is taken even if the text still does not fit.
    const int full = -fontHeight(font.points, dpi_);
    for (int pixels = full;
         !fits(dc, caption, control.plan.wordWrap, width, height) && pixels > full * 3 / 4;) {
        chosen = fonts_.get(font, dpi_, --pixels);
        SelectObject(dc, chosen);
    }
    // The DC is handed back with its own font, so that no cached font stays selected in it.
    SelectObject(dc, was);
    ReleaseDC(control.window, dc);
    return chosen;
}

// Measures with the font the control holds now, so WM_SETFONT must come first. The position is
// left alone: the label grows or shrinks to the right and downwards.
void Form::sizeToCaption(const Control& control) {
    const std::wstring caption = text(control.plan.id);
    HDC dc = GetDC(control.window);
    HGDIOBJ was =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control.window, WM_GETFONT, 0, 0)));
    RECT size{0, 0, 0, 0};
    // An empty caption is measured as a space, which keeps the label one line high.
    DrawTextW(dc, caption.empty() ? L" " : caption.c_str(), -1, &size,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    // An italic's last glyph reaches past its advance: room for it, or it is cut.
    const int reach = overhang(dc, caption);
    SelectObject(dc, was);
    ReleaseDC(control.window, dc);
    SetWindowPos(control.window, nullptr, 0, 0, size.right + reach, size.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring Form::text(int id) const {
    HWND window = control(id);
    std::wstring result(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    result.resize(std::size_t(GetWindowTextW(window, result.data(), int(result.size()))));
    return result;
}

void Form::setText(int id, const std::wstring& text) {
    if (const Control* found = find(id)) {
        SetWindowTextW(found->window, text.c_str());
        // A new text may need a smaller font, or allow the designed one again. A label sizing
        // itself keeps the font layOut gave it and changes its box instead.
        if (found->plan.kind == ControlKind::Label && !found->plan.sizesItself) {
            SendMessageW(found->window, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(*found)),
                         TRUE);
        }
        if (found->plan.sizesItself) {
            sizeToCaption(*found);
        }
    }
}

void Form::setEnabled(int id, bool enabled) {
    EnableWindow(control(id), enabled);
}

void Form::setVisible(int id, bool visible) {
    ShowWindow(control(id), visible ? SW_SHOWNA : SW_HIDE);
}

bool Form::isVisible(int id) const {
    // The control's own style bit. IsWindowVisible would also say no for a visible control whose
    // form or frame is hidden.
    return (GetWindowLongPtrW(control(id), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Form::checked(int id) const {
    return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Form::setChecked(int id, bool checked) {
    SendMessageW(control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Form::setLit(int id, bool lit) {
    // The value is the reverse of what one may expect: "0" is lit. ledProc repaints on the new
    // text.
    SetWindowTextW(control(id), lit ? L"0" : L"1");
}

void Form::centre() {
    RECT frame;
    GetWindowRect(window_, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // The work area leaves out the taskbar, and its left and top need not be 0 on a second
    // monitor, so they are added below. In an area 1920 by 1040 at 0, 0, a form 400 by 300 goes to
    // 760, 370.
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::show() {
    ShowWindow(window_, SW_SHOW);
    // Paints now, without waiting for the message loop to get round to it.
    UpdateWindow(window_);
}

void Form::hide() {
    ShowWindow(window_, SW_HIDE);
}

// True means the message has been dealt with and must not be translated or dispatched again. A
// hidden form passes on everything.
bool Form::preTranslate(MSG& message) {
    return IsWindowVisible(window_) && IsDialogMessageW(window_, &message);
}

// One brush per colour, kept until the form goes: Windows does not delete a brush returned for a
// colour message, so a new one for each paint would pile up.
HBRUSH Form::brush(COLORREF colour) {
    for (const auto& [made, handle] : brushes_) {
        if (made == colour) {
            return handle;
        }
    }
    HBRUSH made = CreateSolidBrush(colour);
    brushes_.emplace_back(colour, made);
    return made;
}

LRESULT Form::colourFor(HWND child, HDC dc, UINT message) {
    const Control* found = nullptr;
    for (const Control& control : controls_) {
        if (control.window == child) {
            found = &control;
        }
    }
    // A read-only edit control asks with WM_CTLCOLORSTATIC, so a Display is known by its kind and
    // still gets the window colour. A disabled text box asks the same way and, with no colour of
    // its own, turns to the button face.
    const bool edit =
        message == WM_CTLCOLOREDIT || (found && found->plan.kind == ControlKind::Display);
    const COLORREF back = found && found->plan.backColour
                              ? *found->plan.backColour
                              : GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE);
    if (found && found->plan.textColour) {
        SetTextColor(dc, *found->plan.textColour);
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    // The colour behind the characters must match the brush returned for the rest of the area, or
    // the text would stand on a patch.
    SetBkColor(dc, back);
    return reinterpret_cast<LRESULT>(brush(back));
}

// Shared by frames and text boxes. For a frame it catches what the controls inside send to their
// parent, which would otherwise end at the group box.
LRESULT CALLBACK Form::forwardingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<Form*>(data);
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return form->handle(message, wParam, lParam);
    case WM_GETDLGCODE:
        // Enter reaches the address box instead of pressing a default button.
        if (lParam && reinterpret_cast<MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<MSG*>(lParam)->wParam == VK_RETURN) {
            // The control's own answer is kept and one flag added, so its other keys work as
            // before. lParam is null when the question is not about a particular message.
            return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
        }
        break;
    case WM_CHAR: {
        if (!IsWindowEnabled(form->window_)) {
            return 0; // a box is up: the window takes nothing
        }
        const forms::HandlerScope handler;
        // True means the character has been used up, and the edit control never sees it.
        if (form->onCharacter(GetDlgCtrlID(window), static_cast<wchar_t>(wParam))) {
            return 0;
        }
        break;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, forwardingProc, kForwarding);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT Form::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // A disabled window (a box is up) takes no click, not even one sent as a message.
        if (lParam && IsWindowEnabled(window_)) {
            const forms::HandlerScope handler;
            onCommand(LOWORD(wParam), HIWORD(wParam));
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return colourFor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), message);
    case WM_CLOSE:
        // Never passed on to DefWindowProcW, which would destroy the window: whether anything
        // closes is up to onClose.
        if (IsWindowEnabled(window_)) {
            const forms::HandlerScope handler;
            onClose();
        }
        return 0;
    case WM_DPICHANGED: {
        // Set before layOut, which reads it. Only the position is taken from the suggested
        // rectangle; layOut works out the size from the plan.
        dpi_ = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        layOut();
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Form::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExW sends messages before it returns, so window_ is set here for handle to use.
    // The few that come even before WM_NCCREATE find no form and get the default treatment.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->handle(message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

} // namespace win32
