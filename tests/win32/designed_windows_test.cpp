// The designed main window and settings dialog as Windows builds them, under wine: driven
// through their controls' own messages (BM_CLICK, WM_CHAR) on a driver that records every
// call, and read back as the window manager and a user see them.
#include "driver/fallback_driver.h"
#include "forms/controls.h"
#include "forms/layout.h"
#include "support/recording_driver.h"
#include "win32_window/beat.h"
#include "win32_window/form.h"
#include "win32_window/layout_plans.h"
#include "win32_window/main_window.h"
#include "win32_window/message_box.h"
#include "win32_window/settings_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using forms::DialogControl;
using forms::MainControl;
using testing_support::RecordingDriver;

// The two windows, the main one shown, on a recording driver.
class DesignedWindows : public ::testing::Test {
public:
    static void SetUpTestSuite() { win32::Form::registerClasses(GetModuleHandleW(nullptr)); }

    DesignedWindows() { window.show(); }

    HWND main(MainControl id) const { return window.control(win32::controlId(id)); }
    HWND dialog(DialogControl id) const {
        return window.settingsWindow()->control(win32::controlId(id));
    }
    HWND dialogWindow() const { return window.settingsWindow()->handle(); }
    // The address typed into the box, and Enter pressed there.
    void enter(const wchar_t* address) {
        SetWindowTextW(main(MainControl::Text1), address);
        SendMessageW(main(MainControl::Text1), WM_CHAR, L'\r', 0);
    }
    static void click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

    RecordingDriver driver;
    win32::MainWindow window{driver, nullptr};
};

BOOL CALLBACK addVisibleBox(HWND window, LPARAM boxes) {
    wchar_t kind[16] = L"";
    GetClassNameW(window, kind, 16);
    if (IsWindowVisible(window) && std::wstring(kind) == L"#32770") {
        reinterpret_cast<std::vector<HWND>*>(boxes)->push_back(window);
    }
    return TRUE;
}

// The message boxes of this program that are up.
std::vector<HWND> boxesUp() {
    std::vector<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), addVisibleBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// Runs `work` from inside the modal loop of the box titled `title` once it is up, then
// presses OK on every box that is up; a thread timer's message is what a box's own loop
// dispatches. Counts the most boxes it saw up at once.
class WhileBoxUp {
public:
    // Held: for that many more of its looks once it has seen the box.
    WhileBoxUp(std::wstring title, std::function<void()> work, int held = 0) {
        title_ = std::move(title);
        work_ = std::move(work);
        ran_ = false;
        most_ = 0;
        held_ = held;
        timer_ = SetTimer(nullptr, 0, 50, tick);
    }
    ~WhileBoxUp() { KillTimer(nullptr, timer_); }
    WhileBoxUp(const WhileBoxUp&) = delete;
    WhileBoxUp& operator=(const WhileBoxUp&) = delete;

    bool ran() const { return ran_; }
    std::size_t mostUpAtOnce() const { return most_; }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        const std::vector<HWND> up = boxesUp();
        most_ = std::max(most_, up.size());
        if (up.empty()) {
            return;
        }
        HWND box = FindWindowW(L"#32770", title_.c_str());
        if (!ran_ && box && IsWindowVisible(box)) {
            ran_ = true;
            work_();
        }
        if (held_-- > 0) {
            return;
        }
        for (HWND each : boxesUp()) {
            SendMessageW(each, WM_COMMAND, IDOK, 0);
        }
    }

    static inline std::wstring title_;
    static inline std::function<void()> work_;
    static inline bool ran_ = false;
    static inline std::size_t most_ = 0;
    static inline int held_ = 0;
    UINT_PTR timer_ = 0;
};

// A beat is silent while a box is up, however many of its periods the box stays, and
// goes on once the box is dismissed.
TEST(ABeat, IsSilentWhileABoxIsUpAndGoesOnAfter) {
    bool boxUp = false;
    int ticksWhileUp = 0;
    int ticks = 0;
    win32::Beat beat(
        [&] {
            ++ticks;
            ticksWhileUp += boxUp;
            PostQuitMessage(0);
        },
        20'000'000);
    beat.setEnabled(true);
    bool ran = false;
    {
        // Up for some 10 of the beat's periods at least: four more looks 50 ms apart.
        const WhileBoxUp watch(
            L"Held", [] {}, 4);
        boxUp = true;
        win32::showBox(nullptr, {L"A box", L"Held", win32::BoxIcon::None});
        boxUp = false;
        ran = watch.ran();
    }
    ASSERT_TRUE(ran) << "the box never showed";
    EXPECT_EQ(ticksWhileUp, 0);
    EXPECT_EQ(win32::Beat::runMessageLoop(), 0) << "ended by the beat's tick";
    EXPECT_EQ(ticks, 1);
    beat.setEnabled(false);
}

// Another top-level window of the program, enabled or not.
struct OtherWindow {
    explicit OtherWindow(bool enabled)
        : handle(CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {
        EnableWindow(handle, enabled);
    }
    ~OtherWindow() { DestroyWindow(handle); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    HWND handle;
};

template <typename Id> std::string nameOf(HWND control) {
    const int index = GetDlgCtrlID(control) - win32::kFirstControlId;
    return index >= 0 && index < (std::is_same_v<Id, MainControl> ? forms::kMainControlCount
                                                                  : forms::kDialogControlCount)
               ? forms::controlName(static_cast<Id>(index))
               : "?";
}

// The names Tab goes through in the window from the first of what the table gives a
// place in its Tab order and can take the focus, round to it again; and those names
// as the table orders them.
template <typename Id>
std::pair<std::vector<std::string>, std::vector<std::string>>
tabWalk(const win32::Form& window, const forms::FormLayout<Id>& form) {
    std::vector<std::pair<int, Id>> stops;
    for (const auto& row : form.controls) {
        if (row.tabIndex) {
            stops.emplace_back(*row.tabIndex, row.id);
        }
    }
    std::sort(stops.begin(), stops.end());
    std::vector<std::string> expected;
    HWND first = nullptr;
    for (const auto& [index, id] : stops) {
        HWND control = window.control(win32::controlId(id));
        if (IsWindowVisible(control) && IsWindowEnabled(control)) {
            expected.emplace_back(forms::controlName(id));
            first = first ? first : control;
        }
    }
    std::vector<std::string> walked;
    HWND at = first;
    for (std::size_t i = 0; i <= expected.size() && at; ++i) {
        walked.push_back(nameOf<Id>(at));
        at = GetNextDlgTabItem(window.handle(), at, FALSE);
    }
    expected.push_back(expected.empty() ? "" : expected.front()); // and round again
    return {walked, expected};
}

// Tab goes through what the table gives a place in its Tab order, in that order, the
// read-back displays and each option button among them, passing over what is hidden or
// disabled.
TEST_F(DesignedWindows, TabFollowsTheTablesOrder) {
    enter(L"300");
    const auto [dialogWalked, dialogExpected] =
        tabWalk(*window.settingsWindow(), forms::propertiesLayout());
    EXPECT_EQ(dialogWalked, dialogExpected);
    EXPECT_EQ(dialogExpected.size(), 8U) << "six option buttons, OK, and round to the first";

    click(dialog(DialogControl::Option6)); // port C an input: its display shows
    click(dialog(DialogControl::Command1));
    const auto [walked, expected] = tabWalk(window, forms::mainFormLayout());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "Text4"), expected.end());
    EXPECT_EQ(expected.size(), 20U)
        << "the toggle, 16 bit buttons, a display, the Auto Test, and round";
    EXPECT_EQ(walked, expected);
}

// A control drawn as it draws itself (WM_PRINTCLIENT): for each row, whether it carries
// anything but the window's face colour, and where.
struct Drawn {
    int width = 0;
    int height = 0;
    std::vector<bool> ink; // row by row

    bool at(int x, int y) const { return ink[std::size_t(y * width + x)]; }
    bool rowInked(int y) const {
        for (int x = 0; x < width; ++x) {
            if (at(x, y)) {
                return true;
            }
        }
        return false;
    }
    int firstRow() const {
        for (int y = 0; y < height; ++y) {
            if (rowInked(y)) {
                return y;
            }
        }
        return -1;
    }
    int lastRow() const {
        for (int y = height - 1; y >= 0; --y) {
            if (rowInked(y)) {
                return y;
            }
        }
        return -1;
    }
};

// Draws into a bitmap of width by height with `paint`, and reads it back.
template <typename Paint> Drawn drawn(int width, int height, Paint paint) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ was = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    paint(dc);
    GdiFlush();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const DWORD background =
        DWORD(GetRValue(face)) << 16 | DWORD(GetGValue(face)) << 8 | DWORD(GetBValue(face));
    Drawn result{width, height, {}};
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int i = 0; i < width * height; ++i) {
        result.ink.push_back((pixels[i] & 0xFFFFFF) != background);
    }
    SelectObject(dc, was);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return result;
}

Drawn drawnControl(HWND control) {
    RECT area;
    GetClientRect(control, &area);
    return drawn(area.right, area.bottom, [control](HDC dc) {
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
    });
}

std::wstring textOf(HWND control) {
    wchar_t text[512] = L"";
    GetWindowTextW(control, text, 512);
    return text;
}

HFONT fontOf(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

// Why a label's text does not fit its box, or nothing: measured in its own font as it is
// drawn (no line wider than the box, an italic's last glyph included, and the lines no
// higher), the box inside its window, and no ink on its top or bottom row, so no line is
// cut through.
std::string whyItDoesNotFit(const char* name, HWND label, bool wordWrap) {
    const std::wstring text = textOf(label);
    std::string why = std::string(name) + " \"" + std::string(text.begin(), text.end()) + "\": ";
    RECT box;
    GetClientRect(label, &box);
    HDC dc = GetDC(label);
    HGDIOBJ was = SelectObject(dc, fontOf(label));
    const bool oneLine = !wordWrap && text.find(L'\n') == std::wstring::npos;
    RECT needed{0, 0, box.right, 0};
    DrawTextW(dc, text.c_str(), -1, &needed,
              DT_CALCRECT | DT_NOPREFIX | (wordWrap ? DT_WORDBREAK : 0) |
                  (oneLine ? DT_SINGLELINE : 0));
    int reach = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        ABC last{};
        if (end > start && GetCharABCWidthsW(dc, text[end - 1], text[end - 1], &last)) {
            reach = std::max(reach, -last.abcC);
        }
        start = end + 1;
    }
    SelectObject(dc, was);
    ReleaseDC(label, dc);
    if (needed.right + reach > box.right) {
        return why + "needs " + std::to_string(needed.right) + " + " + std::to_string(reach) +
               " px of " + std::to_string(box.right);
    }
    if (needed.bottom > box.bottom) {
        return why + "needs " + std::to_string(needed.bottom) + " px of " +
               std::to_string(box.bottom) + " high";
    }
    RECT place;
    GetWindowRect(label, &place);
    HWND parent = GetParent(label);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    RECT room;
    GetClientRect(parent, &room);
    if (place.left < 0 || place.top < 0 || place.right > room.right || place.bottom > room.bottom) {
        return why + "reaches out of its window, to " + std::to_string(place.right) + "," +
               std::to_string(place.bottom) + " of " + std::to_string(room.right) + "," +
               std::to_string(room.bottom);
    }
    const Drawn ink = drawnControl(label);
    if (ink.firstRow() < 0) {
        return why + "draws nothing";
    }
    if (ink.rowInked(0) || ink.rowInked(ink.height - 1)) {
        return why + "ink on its top or bottom row";
    }
    return {};
}

template <typename Id>
std::vector<std::string> labelsThatDoNotFit(const win32::Form& window,
                                            const forms::FormLayout<Id>& form) {
    std::vector<std::string> why;
    for (const auto& row : form.controls) {
        if (row.kind == forms::ControlKind::Label && !row.caption.empty()) {
            const std::string failure = whyItDoesNotFit(
                forms::controlName(row.id), window.control(win32::controlId(row.id)), row.wordWrap);
            if (!failure.empty()) {
                why.push_back(failure);
            }
        }
    }
    return why;
}

// In the fonts the labels get here, whatever stands in for a face the machine lacks: the
// designed places and sizes stay, and every text fits.
TEST_F(DesignedWindows, EveryDesignedLabelsTextFitsItsBox) {
    enter(L"300");
    std::vector<std::string> why = labelsThatDoNotFit(window, forms::mainFormLayout());
    const std::vector<std::string> dialogs =
        labelsThatDoNotFit(*window.settingsWindow(), forms::propertiesLayout());
    why.insert(why.end(), dialogs.begin(), dialogs.end());
    // And the notice in the texts it shows.
    for (const char* notice : {driver::kSimulatedCardLabel, driver::kSimulatedOnlyLabel}) {
        window.showCardNotice(
            std::wstring(notice, notice + std::char_traits<char>::length(notice)));
        const std::string failure =
            whyItDoesNotFit("CardNotice", main(MainControl::CardNotice), true);
        if (!failure.empty()) {
            why.push_back(failure);
        }
    }
    std::string all;
    for (const std::string& each : why) {
        all += each + "; ";
    }
    EXPECT_TRUE(why.empty()) << all;
}

struct MiddleCase {
    const char* name;
    bool dialogs; // the dialog's question, else the main window's notice
    const wchar_t* text;
};

class ALabelsLinesAreInItsMiddle : public DesignedWindows,
                                   public ::testing::WithParamInterface<MiddleCase> {};

// A label in the middle of its height has its lines there however many they are, as on
// Linux: drawn where the same lines drawn from its top would be, moved down by half of
// what they leave of its height.
TEST_P(ALabelsLinesAreInItsMiddle, AsDrawn) {
    enter(L"300");
    HWND label = main(MainControl::CardNotice);
    if (GetParam().dialogs) {
        label = dialog(DialogControl::Label1);
    } else {
        window.showCardNotice(GetParam().text);
    }
    ASSERT_EQ(textOf(label), GetParam().text);
    RECT box;
    GetClientRect(label, &box);
    const UINT format = DT_WORDBREAK | DT_NOPREFIX | (GetParam().dialogs ? DT_CENTER : DT_LEFT);
    const std::wstring text = GetParam().text;
    HFONT font = fontOf(label);
    int height = 0;
    const Drawn fromTop = drawn(box.right, box.bottom, [&](HDC dc) {
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        RECT needed = box;
        height = DrawTextW(dc, text.c_str(), -1, &needed, format | DT_CALCRECT);
        RECT all = box;
        DrawTextW(dc, text.c_str(), -1, &all, format);
    });
    const int shift = (box.bottom - height) / 2;
    ASSERT_GE(shift, 3) << "lines that leave little room say nothing of where they are";
    const Drawn shown = drawnControl(label);
    ASSERT_GE(fromTop.firstRow(), 0);
    EXPECT_EQ(shown.firstRow(), fromTop.firstRow() + shift);
    EXPECT_EQ(shown.lastRow(), fromTop.lastRow() + shift);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, ALabelsLinesAreInItsMiddle,
    ::testing::Values(MiddleCase{"TheDialogsQuestion", true, L"Choose your Korvix Card Setting?"},
                      MiddleCase{"TheNoticeOnOneLine", false, L"Simulated card (--simulated)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModalCase {
    const char* name;
    const wchar_t* title;
    bool mainWindows; // the main window's box, else the dialog's
};

class ABoxIsModalToTheProgram : public DesignedWindows,
                                public ::testing::WithParamInterface<ModalCase> {};

// Locked at 300, the dialog up, then unlocked: the range message comes from the main
// window's Enter on 400, or from the dialog's OK on an emptied address. While it is up
// nothing else of the program takes a click, a key or a close, and nothing reaches the
// card; once it is dismissed every window is enabled or not as it was before.
TEST_P(ABoxIsModalToTheProgram, NothingElseRunsWhileItIsUp) {
    enter(L"300");
    ASSERT_TRUE(IsWindowVisible(dialogWindow()));
    click(main(MainControl::Check1));
    ASSERT_FALSE(window.logic().check1Value());
    const OtherWindow enabled(true);
    const OtherWindow disabled(false);
    driver.clear();

    std::vector<std::pair<const char*, bool>> during;
    std::vector<RecordingDriver::Call> callsDuring;
    const WhileBoxUp watch(GetParam().title, [&] {
        const std::size_t callsBefore = driver.calls.size();
        during = {{"main window", IsWindowEnabled(window.handle()) != FALSE},
                  {"dialog", IsWindowEnabled(dialogWindow()) != FALSE},
                  {"another window", IsWindowEnabled(enabled.handle) != FALSE},
                  {"a disabled window", IsWindowEnabled(disabled.handle) != FALSE}};
        click(dialog(DialogControl::Option6));
        click(dialog(DialogControl::Command1));
        click(main(MainControl::Check1));
        SetWindowTextW(main(MainControl::Text1), L"301");
        SendMessageW(main(MainControl::Text1), WM_CHAR, L'\r', 0);
        SendMessageW(window.handle(), WM_CLOSE, 0, 0);
        callsDuring.assign(driver.calls.begin() + std::ptrdiff_t(callsBefore), driver.calls.end());
    });
    if (GetParam().mainWindows) {
        enter(L"400");
    } else {
        SetWindowTextW(main(MainControl::Text1), L"");
        click(dialog(DialogControl::Command1));
    }
    ASSERT_TRUE(watch.ran()) << "the box never showed";
    for (const auto& [what, wasEnabled] : during) {
        EXPECT_FALSE(wasEnabled) << what << " enabled while the box is up";
    }
    EXPECT_EQ(watch.mostUpAtOnce(), 1U) << "a handler ran inside the box and opened another";
    EXPECT_EQ(callsDuring, std::vector<RecordingDriver::Call>{})
        << "the card used while the box is up";
    EXPECT_FALSE(window.logic().check1Value()) << "the lock ran while the box was up";
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the program was ended while the box was up";

    EXPECT_TRUE(IsWindowEnabled(window.handle()));
    EXPECT_TRUE(IsWindowEnabled(dialogWindow()));
    EXPECT_TRUE(IsWindowEnabled(enabled.handle));
    EXPECT_FALSE(IsWindowEnabled(disabled.handle)) << "a window disabled before stays so";
    // And the windows take input again: a lock shows the dialog and writes nothing.
    enter(L"300");
    EXPECT_TRUE(window.logic().check1Value());
    EXPECT_TRUE(IsWindowVisible(dialogWindow()));
    EXPECT_TRUE(boxesUp().empty());
}

INSTANTIATE_TEST_SUITE_P(
    DesignedBoxes, ABoxIsModalToTheProgram,
    ::testing::Values(ModalCase{"TheMainWindowsRangeMessage", L"Error !@#$%", true},
                      ModalCase{"TheDialogsRangeMessage", L"Korvix Card Tester", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A mouse click at the middle of a control, as the user's, and what it sends handled:
// wine hands input to the queue before SendInput returns.
void clickByMouse(HWND control) {
    RECT place;
    GetWindowRect(control, &place);
    SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    INPUT press[2]{};
    press[0].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1] = press[0];
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, press, sizeof(INPUT));
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The same by the mouse: with the main window's range message up, a click on one of the
// dialog's option buttons does not reach it (it would select itself, handler or none);
// before the box and after it, the same click does.
TEST_F(DesignedWindows, AMouseClickOnTheOtherWindowGoesNowhereWhileABoxIsUp) {
    enter(L"300");
    click(main(MainControl::Check1));
    // Apart, and where no box comes: the main window at the screen's left, the dialog at
    // its right.
    SetWindowPos(window.handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT dialogFrame;
    GetWindowRect(dialogWindow(), &dialogFrame);
    SetWindowPos(dialogWindow(), HWND_TOP,
                 GetSystemMetrics(SM_CXSCREEN) - (dialogFrame.right - dialogFrame.left), 0, 0, 0,
                 SWP_NOSIZE);
    clickByMouse(dialog(DialogControl::Option6));
    ASSERT_TRUE(window.settingsWindow()->checked(win32::controlId(DialogControl::Option6)))
        << "a mouse click does not reach the dialog at all";

    bool selectedWhileUp = true;
    const WhileBoxUp watch(L"Error !@#$%", [&] {
        clickByMouse(dialog(DialogControl::Option5));
        selectedWhileUp =
            window.settingsWindow()->checked(win32::controlId(DialogControl::Option5));
    });
    enter(L"400");
    ASSERT_TRUE(watch.ran()) << "the box never showed";
    EXPECT_FALSE(selectedWhileUp) << "the click reached the dialog while the box was up";
    EXPECT_EQ(watch.mostUpAtOnce(), 1U);

    clickByMouse(dialog(DialogControl::Option5));
    EXPECT_TRUE(window.settingsWindow()->checked(win32::controlId(DialogControl::Option5)))
        << "the dialog takes clicks again after the box";
}

// Every WM_SHOWWINDOW the dialog is sent: ShowWindow sends one for each change of its
// visibility.
class ShowCounter {
public:
    ShowCounter() {
        shown_.clear();
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, record, nullptr, GetCurrentThreadId());
    }
    ~ShowCounter() { UnhookWindowsHookEx(hook_); }
    ShowCounter(const ShowCounter&) = delete;
    ShowCounter& operator=(const ShowCounter&) = delete;

    void clear() { shown_.clear(); }
    int count(HWND window, bool shown) const {
        return int(std::count(shown_.begin(), shown_.end(), std::make_pair(window, shown)));
    }

private:
    static LRESULT CALLBACK record(int code, WPARAM wParam, LPARAM lParam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->lParam == 0) {
            shown_.emplace_back(message->hwnd, message->wParam != 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline std::vector<std::pair<HWND, bool>> shown_;
    HHOOK hook_ = nullptr;
};

struct ShowingCase {
    const char* name;
    void (*before)(DesignedWindows&); // counted from its end
    void (*step)(DesignedWindows&);
    int shows;
    int hides;
    bool visibleAfter;
};

class TheDialogIsShown : public DesignedWindows,
                         public ::testing::WithParamInterface<ShowingCase> {};

// The lock handler hides and shows the dialog twice over for one Enter; the window is
// shown, or left shown, once.
TEST_P(TheDialogIsShown, OnceForEachStep) {
    ShowCounter counter;
    GetParam().before(*this);
    counter.clear();
    driver.clear();
    GetParam().step(*this);
    ASSERT_NE(window.settingsWindow(), nullptr);
    EXPECT_EQ(counter.count(dialogWindow(), true), GetParam().shows);
    EXPECT_EQ(counter.count(dialogWindow(), false), GetParam().hides);
    EXPECT_EQ(IsWindowVisible(dialogWindow()) != FALSE, GetParam().visibleAfter);
    EXPECT_EQ(driver.writes().empty(), GetParam().visibleAfter) << "OK writes, a lock does not";
}

void nothing(DesignedWindows&) {}
void lock(DesignedWindows& t) {
    t.enter(L"300");
}
void lockThenUnlock(DesignedWindows& t) {
    lock(t);
    DesignedWindows::click(t.main(MainControl::Check1));
}
void lockOkUnlock(DesignedWindows& t) {
    lock(t);
    DesignedWindows::click(t.dialog(DialogControl::Command1));
    DesignedWindows::click(t.main(MainControl::Check1));
}
void ok(DesignedWindows& t) {
    DesignedWindows::click(t.dialog(DialogControl::Command1));
}

INSTANTIATE_TEST_SUITE_P(
    Lock, TheDialogIsShown,
    ::testing::Values(ShowingCase{"TheFirstLockShowsItOnce", nothing, lock, 1, 0, true},
                      ShowingCase{"ALockWithItOpenLeavesItShown", lockThenUnlock, lock, 0, 0, true},
                      ShowingCase{"ALockAfterOkShowsItOnceAgain", lockOkUnlock, lock, 1, 0, true},
                      ShowingCase{"OkHidesItOnce", lock, ok, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
