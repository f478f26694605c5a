// The Win32 front end's own parts under wine: twips at a DPI, the beat's schedule, message
// box texts, and a form built from plans read back as a user would see it.
#include "forms/fonts.h"
#include "win32_window/beat.h"
#include "win32_window/form.h"
#include "win32_window/text.h"
#include "win32_window/units.h"

#include "readback.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// One conversion to check. A twip is 1/1440 inch, so the expected pixels are twips * dpi / 1440,
// rounded: 1215 twips at 96 DPI make 81.
struct TwipsCase {
    int twips;
    int dpi;
    int pixels;
};

class TwipsAtDpi : public ::testing::TestWithParam<TwipsCase> {};

TEST_P(TwipsAtDpi, RoundsToTheNearestPixel) {
    EXPECT_EQ(win32::twipsToPixels(GetParam().twips, GetParam().dpi), GetParam().pixels);
}

// Most cases divide evenly; the others pin the rounding. 1215 twips at 120 DPI are 101.25 and give
// 101, while 7 and 8 twips at 96 DPI are 0.47 and 0.53, falling on either side of half a pixel.
INSTANTIATE_TEST_SUITE_P(Layout, TwipsAtDpi,
                         ::testing::Values(TwipsCase{1215, 96, 81}, TwipsCase{5700, 96, 380},
                                           TwipsCase{135, 96, 9}, TwipsCase{5700, 144, 570},
                                           TwipsCase{1215, 120, 101}, TwipsCase{495, 192, 66},
                                           TwipsCase{7, 96, 0}, TwipsCase{8, 96, 1}));

// Points are 1/72 inch, so 9.75 at 96 DPI is 13 pixels. The result is negative because a negative
// lfHeight asks for the character height, without internal leading. 8.25 at 144 DPI is 16.5 and
// must give -17, so a half rounds away from zero.
TEST(FontHeight, IsTheDesignedPointSizeAtTheDpi) {
    EXPECT_EQ(win32::fontHeight(9.75, 96), -13);
    EXPECT_EQ(win32::fontHeight(20.25, 96), -27);
    EXPECT_EQ(win32::fontHeight(8.25, 96), -11);
    EXPECT_EQ(win32::fontHeight(8.25, 144), -17);
}

// Nanoseconds in a millisecond, the unit in which the schedule and the wake margin are driven
// below.
constexpr std::int64_t kMs = 1'000'000;

// The first beat falls one period after the start, at 1500. The next is counted from the time a
// beat was due, not from when it was taken, so lateness does not add up. A beat asked for exactly
// at its due time, as at 2000, counts as due.
TEST(BeatSchedule, KeepsItsGridWhateverTheLateness) {
    win32::BeatSchedule beat(500 * kMs);
    beat.start(1000 * kMs);
    EXPECT_FALSE(beat.take(1499 * kMs)) << "early";
    EXPECT_TRUE(beat.take(1503 * kMs));
    EXPECT_EQ(beat.next(), 2000 * kMs) << "3 ms late does not push the next beat";
    EXPECT_TRUE(beat.take(2000 * kMs));
    EXPECT_EQ(beat.next(), 2500 * kMs);
}

// However many beats have passed, one take answers for them together and moves next() to the first
// grid point still ahead. The second call at the same moment must therefore find nothing due.
TEST(BeatSchedule, ABeatTakenLateIsTakenOnceAndTheMissedOnesSkipped) {
    win32::BeatSchedule beat(500 * kMs);
    beat.start(0);
    EXPECT_TRUE(beat.take(1700 * kMs)); // due at 500, 1000 and 1500
    EXPECT_FALSE(beat.take(1700 * kMs));
    EXPECT_EQ(beat.next(), 2000 * kMs);
}

// skipPast drops beats without reporting them: at 1200 those of 500 and 1000 go and 1500 is next.
// It must leave next() strictly later than the given time, whereas take accepts a beat at exactly
// its time.
TEST(BeatSchedule, BeatsThatFellDuringABoxAreSkipped) {
    win32::BeatSchedule beat(500 * kMs);
    beat.start(0);
    beat.skipPast(1200 * kMs);
    EXPECT_FALSE(beat.take(1200 * kMs));
    EXPECT_EQ(beat.next(), 1500 * kMs);
    beat.skipPast(1400 * kMs);
    EXPECT_EQ(beat.next(), 1500 * kMs) << "a beat still to come is kept";
    beat.skipPast(1500 * kMs);
    EXPECT_EQ(beat.next(), 2000 * kMs) << "one due at that very moment is not";
}

// The margin is the largest of the last 8 recorded latenesses plus kSlackNs, capped at kMostNs.
// With nothing recorded it starts at the cap.
TEST(WakeMargin, FollowsTheLatestWakesAndStaysBounded) {
    win32::WakeMargin margin;
    EXPECT_EQ(margin.margin(), win32::WakeMargin::kMostNs) << "nothing seen yet";
    for (int i = 0; i < 8; ++i) {
        margin.record(0);
    }
    EXPECT_EQ(margin.margin(), win32::WakeMargin::kSlackNs);
    // One late wake is enough to raise the margin at once. The expected sum also means kMostNs
    // must be no smaller than 3 ms plus the slack, or the cap would show here instead.
    margin.record(3 * kMs);
    EXPECT_EQ(margin.margin(), 3 * kMs + win32::WakeMargin::kSlackNs);
    // Seven more records leave the 3 ms one as the oldest of eight; the eighth, after this loop,
    // pushes it out.
    for (int i = 0; i < 7; ++i) {
        margin.record(kMs / 10);
    }
    EXPECT_EQ(margin.margin(), 3 * kMs + win32::WakeMargin::kSlackNs) << "still among the last 8";
    margin.record(kMs / 10);
    EXPECT_EQ(margin.margin(), kMs / 10 + win32::WakeMargin::kSlackNs) << "forgotten after 8";
    margin.record(50 * kMs);
    EXPECT_EQ(margin.margin(), win32::WakeMargin::kMostNs) << "a stall never makes it spin long";
}

// A lone CR, a lone LF and a CR LF pair each come out as one CR LF. The pair must be taken as a
// unit, or it would turn into two line ends.
TEST(BoxLines, ACarriageReturnAloneEndsALine) {
    EXPECT_EQ(win32::boxLines(L"Port out of range !@#$%\rRange: 300 - 31F"),
              L"Port out of range !@#$%\r\nRange: 300 - 31F");
    EXPECT_EQ(win32::boxLines(L"a\r\nb\nc"), L"a\r\nb\r\nc");
}

class FormTest : public ::testing::Test {
protected:
    // Runs once before the first test of this suite, since a window can be created only from a
    // class already registered in the process.
    static void SetUpTestSuite() { win32::Form::registerClasses(GetModuleHandleW(nullptr)); }
};

// Ids count up from 101 to 106. The tests find controls by them, both through the form and in what
// is read back.
enum : int { kLabel = 101, kBox, kFrame, kOption, kLed, kDisplay };

// One control of each kind the tests look at, measured in twips. The option and the LED name the
// frame as parent, so their places count from the frame's corner and not the form's. Only the text
// box has a tooltip, which the tooltip count below relies on.
std::vector<win32::ControlPlan> plans() {
    std::vector<win32::ControlPlan> controls(6);
    controls[0].id = kLabel;
    controls[0].kind = win32::ControlKind::Label;
    controls[0].place = {1200, 120, 3465, 495};
    controls[0].caption = L"KORVIX  CARD TESTER";
    controls[0].font = win32::FontPlan{L"Monotype Corsiva", 20.25, true, true};
    controls[0].textColour = RGB(255, 128, 0);
    controls[0].sizesItself = true; // as the designed title
    controls[1].id = kBox;
    controls[1].kind = win32::ControlKind::TextBox;
    controls[1].place = {240, 1080, 1215, 360};
    controls[1].tooltip = L"Base Address value range: 300 - 31f";
    controls[1].maxLength = 3;
    controls[2].id = kFrame;
    controls[2].kind = win32::ControlKind::Frame;
    controls[2].place = {240, 1560, 5175, 975};
    controls[2].caption = L"Port A";
    controls[3].id = kOption;
    controls[3].kind = win32::ControlKind::Option;
    controls[3].parent = kFrame;
    controls[3].place = {240, 280, 975, 375};
    controls[3].caption = L"Output";
    controls[3].firstOption = true;
    controls[4].id = kLed;
    controls[4].kind = win32::ControlKind::Led;
    controls[4].parent = kFrame;
    controls[4].place = {240, 360, 495, 135};
    controls[4].fillColour = RGB(255, 0, 0);
    controls[5].id = kDisplay;
    controls[5].kind = win32::ControlKind::Display;
    controls[5].place = {480, 2640, 1575, 375};
    controls[5].backColour = RGB(192, 255, 192);
    return controls;
}

// The size is that of the client area, without borders and title bar: 5700 by 5580 twips is 380 by
// 372 pixels at 96 DPI. The font is the one expected on controls whose plan names none, such as
// the text box.
win32::FormPlan formSpec() {
    return {L"Form under test", {0, 0, 5700, 5580}, {L"MS Sans Serif", 8.25, false, false}};
}

// The pointer leads into the caller's vector, so that vector must be kept in a variable for as
// long as the result is used. Gives null when no control has the id.
const readback::Control* byId(const std::vector<readback::Control>& controls, int id) {
    for (const readback::Control& control : controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

TEST_F(FormTest, PlacesControlsInTwipsAtTheWindowsDpi) {
    win32::Form form(formSpec(), plans());
    const int dpi = form.dpi();
    RECT client;
    GetClientRect(form.handle(), &client);
    EXPECT_EQ(client.right, win32::twipsToPixels(5700, dpi));
    EXPECT_EQ(client.bottom, win32::twipsToPixels(5580, dpi));

    const auto controls = readback::controls(form.handle());
    const auto* box = byId(controls, kBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->className, L"Edit");
    EXPECT_EQ(box->place.left, win32::twipsToPixels(240, dpi));
    EXPECT_EQ(box->place.top, win32::twipsToPixels(1080, dpi));
    EXPECT_EQ(box->place.right - box->place.left, win32::twipsToPixels(1215, dpi));
    // Inside its frame, counted from the frame's corner.
    const auto* led = byId(controls, kLed);
    ASSERT_NE(led, nullptr);
    // Frame and LED offsets are each rounded to pixels and then added, as nested windows add up.
    // At 96 DPI that is 16 + 16 = 32 from the left and 104 + 24 = 128 from the top.
    EXPECT_EQ(led->place.left, win32::twipsToPixels(240, dpi) + win32::twipsToPixels(240, dpi));
    EXPECT_EQ(led->place.top, win32::twipsToPixels(1560, dpi) + win32::twipsToPixels(360, dpi));
    EXPECT_EQ(led->place.bottom - led->place.top, win32::twipsToPixels(135, dpi));
}

TEST_F(FormTest, MovedToAMonitorOfAnotherDpiItIsLaidOutAgainThere) {
    win32::Form form(formSpec(), plans());
    RECT suggested{10, 20, 600, 600};
    // Stands in for a real move between monitors: wParam carries the new DPI for both axes, lParam
    // the window rectangle Windows suggests. Being sent and not posted, it has been handled by the
    // time the checks run.
    SendMessageW(form.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(form.dpi(), 144);
    RECT client;
    GetClientRect(form.handle(), &client);
    EXPECT_EQ(client.right, 570) << "5700 twips at 144 DPI";
    const auto controls = readback::controls(form.handle());
    const auto* box = byId(controls, kBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->place.left, 24);
    EXPECT_EQ(box->place.top, 108);
    // 1215 twips at 144 DPI are 121.5 pixels, rounded up.
    EXPECT_EQ(box->place.right - box->place.left, 122);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form.control(kLabel), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(font.lfHeight, win32::fontHeight(20.25, 144));
}

// Called only when a font matches, so being called is the answer; returning 0 ends the enumeration
// at the first one.
int CALLBACK anyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool installed(const std::wstring& face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // copy adds no terminator. The zeroed struct and the limit of LF_FACESIZE - 1 characters keep
    // the name terminated.
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, anyFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The designed face where the machine has it, else the first of its near matches it has.
std::wstring designedOrNearest(const std::wstring& face) {
    if (installed(face)) {
        return face;
    }
    for (const std::u16string_view match :
         forms::nearMatches(std::u16string(face.begin(), face.end())).families) {
        // An empty name has to be passed over: EnumFontFamiliesEx takes it as a request for fonts
        // of every face, so it would count as installed.
        if (!match.empty() && installed(std::wstring(match.begin(), match.end()))) {
            return std::wstring(match.begin(), match.end());
        }
    }
    return L"(none installed)";
}

TEST_F(FormTest, ControlsCarryTheirFontsFacesAndTooltips) {
    win32::Form form(formSpec(), plans());
    const auto controls = readback::controls(form.handle());
    // This string holds the face the plan asked for, even where the machine lacks it. The LOGFONT
    // checked next shows the face really chosen, which may be a near match.
    EXPECT_EQ(byId(controls, kLabel)->font, L"Monotype Corsiva|20.25|bold|italic");
    EXPECT_EQ(byId(controls, kBox)->font, L"MS Sans Serif|8.25|regular|upright");
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form.control(kLabel), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), designedOrNearest(L"Monotype Corsiva"));
    EXPECT_EQ(font.lfHeight, win32::fontHeight(20.25, form.dpi()));
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_TRUE(font.lfItalic);

    // A tooltip window is a top-level popup and not a child of the form, so the control list does
    // not show it. It is found by walking the top-level windows of that class and comparing
    // owners, as other programs may have tooltips too.
    HWND tooltips = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr);
    bool found = false;
    for (; tooltips; tooltips = FindWindowExW(nullptr, tooltips, L"tooltips_class32", nullptr)) {
        if (GetWindow(tooltips, GW_OWNER) == form.handle()) {
            found = true;
            EXPECT_EQ(SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0), 1);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(FormTest, CarriesTheProgramsIcon) {
    win32::FormPlan plan = formSpec();
    // A shared system icon, so the test must not destroy it. The check compares handles, so the
    // form has to give back this very icon.
    plan.icon = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_NE(plan.icon, nullptr);
    win32::Form form(plan, plans());
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(form.handle(), WM_GETICON, ICON_BIG, 0)),
              plan.icon);
}

TEST_F(FormTest, ColoursAreTheDesignedOnes) {
    win32::Form form(formSpec(), plans());
    // A memory DC takes the place of the one a control would paint with. The form sets its colours
    // on it while answering WM_CTLCOLORSTATIC for the control in lParam, and they are then read
    // back from the DC.
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(form.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(form.control(kLabel)));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 128, 0));
    SendMessageW(form.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(form.control(kDisplay)));
    EXPECT_EQ(GetBkColor(dc), RGB(192, 255, 192));
    DeleteDC(dc);
}

TEST_F(FormTest, ShowsWhatItIsToldAndRaisesNothing) {
    struct Counting final : win32::Form {
        using Form::Form;
        int commands = 0;
        // Adds 1 for a click notification and 0 for any other code.
        void onCommand(int, int code) override { commands += code == BN_CLICKED; }
    } form(formSpec(), plans());
    form.setLit(kLed, true);
    // The LED gives its state as its window text, which lets another process read it by
    // WM_GETTEXT.
    EXPECT_EQ(readback::textOf(form.control(kLed)), L"0") << "lit is fill style 0";
    form.setLit(kLed, false);
    EXPECT_EQ(readback::textOf(form.control(kLed)), L"1");
    form.setChecked(kOption, true);
    EXPECT_TRUE(form.checked(kOption));
    form.setVisible(kFrame, false);
    // IsWindowVisible is also false when a parent is hidden, so the option needs no hiding of its
    // own.
    EXPECT_FALSE(IsWindowVisible(form.control(kOption))) << "hiding a frame hides its controls";
    form.setText(kBox, L"300");
    EXPECT_EQ(form.text(kBox), L"300");
    EXPECT_EQ(form.commands, 0);
    // A click does reach the handler, through the frame it sits in.
    form.setVisible(kFrame, true);
    // SendMessage returns after the click and its notification have been handled, so the count can
    // be read straight away.
    SendMessageW(form.control(kOption), BM_CLICK, 0, 0);
    EXPECT_EQ(form.commands, 1);
}

} // namespace
