#pragma once

#include "win32_window/fonts.h"
#include "win32_window/units.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace win32 {

// The kinds of control the designed windows are made of.
enum class ControlKind {
    Label,   // static text
    TextBox, // an edit box
    Display, // a read-only edit box
    Toggle,  // a check box in button style, its value set by the program
    Command, // a push button
    Option,  // an option (radio) button in button style, exclusive within its frame
    Frame,   // a group box; the controls placed in it are its children
    Led,     // a rectangle indicator: outline, and filled while lit
};

enum class Align { Left, Centre };

// One control as a window is built from it. Places are in twips, within the parent
// (the form's client area, or the frame holding it).
struct ControlPlan {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    int parent = 0; // 0: the form itself; else the id of a Frame
    Twips place;
    std::wstring caption;
    std::optional<FontPlan> font; // else the form's
    std::optional<COLORREF> textColour;
    std::optional<COLORREF> backColour;
    COLORREF fillColour = RGB(0, 0, 0); // a Led's, while lit
    Align align = Align::Left;
    bool middle = false;   // a label's text in the middle of its height
    bool wordWrap = false; // a label's lines broken at its width
    std::wstring tooltip;
    int maxLength = 0;        // a text box's, 0 for none
    bool sizesItself = false; // a label as wide and high as its caption
    bool visible = true;
    bool enabled = true;
    bool firstOption = false; // the first option button of its frame
    bool tabStop = false;     // Tab stops at it
    bool value = false;       // a toggle pressed, an option selected
};

struct FormPlan {
    std::wstring title;
    Twips clientSize; // left and top unused
    FontPlan font;    // what every control has unless it says
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD exStyle = 0;
    HICON icon = nullptr;
};

// A top-level window built from plans: its controls at their places at the window's DPI,
// in their fonts and colours, with their tooltips, laid out again when the DPI changes.
// Events come back through the virtual handlers; nothing set from code raises one.
class Form {
public:
    Form(FormPlan form, std::vector<ControlPlan> controls, HWND owner = nullptr);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND handle() const { return window_; }
    HWND control(int id) const;
    int dpi() const { return dpi_; }

    std::wstring text(int id) const;
    void setText(int id, const std::wstring& text);
    void setEnabled(int id, bool enabled);
    void setVisible(int id, bool visible);
    bool isVisible(int id) const;
    bool checked(int id) const;
    void setChecked(int id, bool checked);
    void setLit(int id, bool lit);

    // Centred on the work area of the monitor it is on, frame and all.
    void centre();
    void show();
    void hide();

    // Keyboard navigation between the controls; true when the message was taken.
    bool preTranslate(MSG& message);

    // Registered once, before any form is made: the common controls and the LED's class.
    static void registerClasses(HINSTANCE instance);

protected:
    // Each runs as one handler (forms::HandlerScope), and none while the window is disabled,
    // which it is while a box is up.
    // A click of a button, or a command from any control.
    virtual void onCommand(int /*id*/, int /*code*/) {}
    // A character typed in a text box; true when it is taken, so the box never sees it.
    virtual bool onCharacter(int /*id*/, wchar_t /*character*/) { return false; }
    // The close box, Alt+F4 or the system menu's Close.
    virtual void onClose() {}

private:
    struct Control {
        ControlPlan plan;
        HWND window = nullptr;
    };
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK forwardingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR form);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    const Control* find(int id) const;
    void createControls();
    void layOut();
    HFONT fontFor(const Control& control);
    void sizeToCaption(const Control& control);
    HBRUSH brush(COLORREF colour);
    LRESULT colourFor(HWND child, HDC dc, UINT message);

    FormPlan plan_;
    std::vector<Control> controls_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    int dpi_ = 96;
    FontCache fonts_;
    std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
};

// The name of the property each control carries with its font's face, size, weight and
// slant ("Tahoma|12|bold|italic") as a global atom: a font handle means nothing outside
// the program, and accessibility tools and the tests' read-back tool read it from outside.
inline constexpr const wchar_t* kFontProperty = L"KorvixFont";

} // namespace win32
