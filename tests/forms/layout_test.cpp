// The designed windows' layout tables, which every front end builds its windows from.
#include "forms/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using forms::ControlKind;
using forms::DialogControl;
using forms::MainControl;

// What holds for both tables: each control once, frames before what they hold, every
// control inside its parent, Tab stops numbered 0, 1, 2, ... without a gap.
template <typename Id, int Count> void checkTable(const forms::FormLayout<Id>& form) {
    // seen finds repeated ids and tabs repeated Tab stops, while rows holds the rows passed so
    // far, so a parent can be found only if it came earlier in the table.
    std::set<int> seen;
    std::map<int, const forms::ControlLayout<Id>*> rows;
    std::set<int> tabs;
    for (const auto& row : form.controls) {
        const int id = forms::index(row.id);
        EXPECT_TRUE(seen.insert(id).second) << forms::controlName(row.id) << " twice";
        rows[id] = &row;
        // A control without a Tab index takes no part in the numbering check.
        if (row.tabIndex) {
            EXPECT_TRUE(tabs.insert(*row.tabIndex).second)
                << forms::controlName(row.id) << " shares Tab index " << *row.tabIndex;
        }
        // A timer has no place on the window, so only its id and Tab index are checked. The
        // geometry and colour checks below are skipped.
        if (row.kind == ControlKind::Timer) {
            continue;
        }
        // Places are measured from the parent's own corner, so only the parent's width and height
        // limit them; its left and top are not used.
        forms::Twips within = form.size;
        if (row.parent) {
            const auto parent = rows.find(forms::index(*row.parent));
            // The ASSERT leaves checkTable at once, before the iterator is dereferenced. The rows
            // after a misplaced one then go unchecked.
            ASSERT_NE(parent, rows.end())
                << forms::controlName(row.id) << " comes before its frame";
            EXPECT_EQ(parent->second->kind, ControlKind::Frame);
            within = parent->second->place;
        }
        EXPECT_GE(row.place.left, 0) << forms::controlName(row.id);
        EXPECT_GE(row.place.top, 0) << forms::controlName(row.id);
        // An autoSize control is held to the left and top limits only, as its size in the table is
        // not taken as final.
        if (!row.autoSize) {
            EXPECT_LE(row.place.left + row.place.width, within.width)
                << forms::controlName(row.id) << " runs out of its parent";
            EXPECT_LE(row.place.top + row.place.height, within.height)
                << forms::controlName(row.id) << " runs out of its parent";
        }
        // This works both ways: a Shape must have a fill colour, and a control of another kind
        // must not.
        EXPECT_EQ(row.kind == ControlKind::Shape, row.fillColour.has_value());
    }
    // Repeats were reported above, so a smaller count here means that a control is missing.
    EXPECT_EQ(seen.size(), std::size_t(Count)) << "every control is in the table";
    // The stops are distinct, so walking up to their number finds a gap: 0, 1 and 3 make three
    // stops, and the loop to 2 reports 2 as missing.
    for (int i = 0; i < int(tabs.size()); ++i) {
        EXPECT_TRUE(tabs.count(i)) << "Tab index " << i << " missing";
    }
}

TEST(Layout, EveryMainWindowControlOnceAndInsideItsParent) {
    checkTable<MainControl, forms::kMainControlCount>(forms::mainFormLayout());
}

TEST(Layout, EveryDialogControlOnceAndInsideItsParent) {
    checkTable<DialogControl, forms::kDialogControlCount>(forms::propertiesLayout());
}

TEST(Layout, TheWindowsAsDesigned) {
    const auto& main = forms::mainFormLayout();
    EXPECT_EQ(main.caption, u"Korvix Card Tester (Alpha Version)");
    // Sizes are in twips, 1440 to the inch. At 96 dots per inch that is 15 to a pixel, so the
    // window is 380 by 372 pixels and the dialog 202 by 288.
    EXPECT_EQ(main.size, (forms::Twips{0, 0, 5700, 5580}));
    EXPECT_TRUE(main.controlBox && main.minButton && main.inTaskbar);
    EXPECT_FALSE(main.maxButton);
    const auto& dialog = forms::propertiesLayout();
    EXPECT_EQ(dialog.caption, u"Korvix Card Setting");
    EXPECT_EQ(dialog.size, (forms::Twips{0, 0, 3030, 4320}));
    // One button or flag switched on is enough to fail this, whereas the check on the main window
    // needs all three to be on.
    EXPECT_FALSE(dialog.controlBox || dialog.minButton || dialog.maxButton || dialog.inTaskbar);
    EXPECT_EQ(main.font, (forms::Font{u"MS Sans Serif", 8.25}));
    EXPECT_EQ(dialog.font, (forms::Font{u"MS Sans Serif", 8.25}));
}

// Each bit's LED and button at 240 + 600 i in their port's frame, in its port's colour.
TEST(Layout, TheBitPanelsFollowTheirRule) {
    const auto& main = forms::mainFormLayout();
    // Both arrays are indexed by the port's enumerator value, so they have to keep the order A, B,
    // C. The tops lie 1200 apart and a frame is 975 high, which leaves 225 between panels.
    const forms::Colour colours[] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    const int tops[] = {1560, 2760, 3960};
    for (const card::Port port : card::kPorts) {
        const auto p = static_cast<std::size_t>(port);
        const auto* frame = main.find(forms::outputPanel(port));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->place, (forms::Twips{240, tops[p], 5175, 975}));
        EXPECT_FALSE(frame->visible);
        for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
            const auto* led = main.find(forms::led(port, bit));
            const auto* button = main.find(forms::bitButton(port, bit));
            // find returns a pointer, so it is tested before the checks below read through it.
            ASSERT_TRUE(led && button);
            EXPECT_EQ(led->parent, forms::outputPanel(port));
            // Bit 7 starts at 240 + 4200 = 4440 and ends at 4935, inside the frame's 5175. The LED
            // ends at 360 + 135 = 495, above the button's top of 600.
            EXPECT_EQ(led->place, (forms::Twips{240 + 600 * bit, 360, 495, 135}));
            EXPECT_EQ(led->fillColour, colours[p]);
            EXPECT_EQ(button->parent, forms::outputPanel(port));
            EXPECT_EQ(button->place, (forms::Twips{240 + 600 * bit, 600, 495, 165}));
            // Adding the bit to u'0' gives a single digit, which is enough for bits 0 to 7.
            EXPECT_EQ(button->caption, std::u16string(1, char16_t(u'0' + bit)));
            EXPECT_EQ(button->font, (forms::Font{u"Arial Narrow", 8.25}));
            EXPECT_FALSE(button->enabled);
        }
    }
}

// One control's expected values. The place is relative to the control's parent, so a box within a
// frame has small numbers wherever the frame stands.
struct Designed {
    const char* name;
    MainControl id;
    forms::Twips place;
    std::u16string_view caption;
};

// Has to stay in the namespace of Designed for GoogleTest to find it; a failing row then prints
// its name.
void PrintTo(const Designed& row, std::ostream* os) {
    *os << row.name;
}

class MainControlRow : public ::testing::TestWithParam<Designed> {};

TEST_P(MainControlRow, HasItsDesignedPlaceAndCaption) {
    const auto* row = forms::mainFormLayout().find(GetParam().id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->place, GetParam().place);
    EXPECT_EQ(row->caption, GetParam().caption);
}

// The input frames for A and C start 120 below the tops of the same ports' output panels: 1680
// against 1560 and 4080 against 3960. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainControlRow,
    ::testing::Values(
        Designed{"Label1", MainControl::Label1, {1200, 120, 3465, 495}, u"KORVIX  CARD TESTER"},
        Designed{"Label2", MainControl::Label2, {240, 720, 975, 255}, u"Base Address"},
        Designed{"Text1", MainControl::Text1, {240, 1080, 1215, 360}, u""},
        Designed{"Check1", MainControl::Check1, {1680, 1080, 855, 375}, u"Lock"},
        Designed{"Frame4", MainControl::Frame4, {1680, 1680, 2535, 735}, u"Port A"},
        Designed{"Frame6", MainControl::Frame6, {1680, 4080, 2535, 735}, u"Port C"},
        Designed{"Text3", MainControl::Text3, {480, 240, 1575, 375}, u""},
        Designed{"Command25", MainControl::Command25, {240, 5040, 5175, 375}, u"Auto Test"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, TheMainWindowsDesignValues) {
    const auto& main = forms::mainFormLayout();
    const auto& text1 = *main.find(MainControl::Text1);
    // Three characters are just enough for the addresses in the tool tip, 300 to 31f.
    EXPECT_EQ(text1.maxLength, 3);
    EXPECT_EQ(text1.align, forms::Align::Centre);
    EXPECT_EQ(text1.font, (forms::Font{u"MS Sans Serif", 9.75, true}));
    EXPECT_EQ(text1.toolTip, u"Base Address value range: 300 - 31f");
    EXPECT_EQ(text1.tabIndex, 0) << "the focus starts in the address box";
    EXPECT_EQ(main.find(MainControl::Check1)->kind, ControlKind::Toggle);
    EXPECT_EQ(main.find(MainControl::Check1)->toolTip, u"Click to lock the base address");
    EXPECT_EQ(main.find(MainControl::Check1)->tabIndex, 1);
    const auto& label1 = *main.find(MainControl::Label1);
    EXPECT_EQ(label1.font, (forms::Font{u"Monotype Corsiva", 20.25, true, true}));
    EXPECT_EQ(label1.foreColour, (forms::Colour{255, 128, 0}));
    EXPECT_TRUE(label1.autoSize);
    EXPECT_TRUE(main.find(MainControl::Label4)->autoSize);
    const auto& label3 = *main.find(MainControl::Label3);
    EXPECT_EQ(label3.place, (forms::Twips{720, 2520, 4455, 2415}));
    // Until the directions are chosen, the credits say how the tools are reached.
    const std::u16string credits(label3.caption);
    for (const char* key : {forms::kCardCheckShortcut, forms::kInputMonitorShortcut}) {
        // The shortcuts are narrow strings and the caption is UTF-16. Building the string from a
        // pair of pointers widens character by character, which is right as long as the keys are
        // plain ASCII.
        EXPECT_NE(credits.find(std::u16string(key, key + std::char_traits<char>::length(key))),
                  std::u16string::npos)
            << key;
    }
    EXPECT_EQ(label3.font, (forms::Font{u"Book Antiqua", 15.75, true, true}));
    EXPECT_EQ(label3.align, forms::Align::Centre);
    EXPECT_TRUE(label3.visible);
    // The displays share one look and sit in their own port's input panel, which is hidden in the
    // design.
    for (const card::Port port : card::kPorts) {
        const auto& box = *main.find(forms::display(port));
        EXPECT_EQ(box.kind, ControlKind::Display);
        EXPECT_EQ(box.parent, forms::inputPanel(port));
        EXPECT_EQ(box.backColour, (forms::Colour{192, 255, 192}));
        EXPECT_EQ(box.font, (forms::Font{u"MS Sans Serif", 9.75, true}));
        EXPECT_EQ(box.align, forms::Align::Centre);
        EXPECT_FALSE(main.find(forms::inputPanel(port))->visible);
    }
    const auto& command25 = *main.find(MainControl::Command25);
    // Negating the OR demands that both are off, so the button starts out hidden as well as
    // disabled.
    EXPECT_FALSE(command25.visible || command25.enabled);
    // The two timers differ in the design: Timer1 is enabled from the start, while Timer2 has to
    // be switched on by code.
    EXPECT_TRUE(main.find(MainControl::Timer1)->enabled);
    EXPECT_FALSE(main.find(MainControl::Timer2)->enabled);
    EXPECT_FALSE(main.find(MainControl::CardNotice)->visible);
}

TEST(Layout, TheDialogsDesignValues) {
    const auto& dialog = forms::propertiesLayout();
    const auto& label1 = *dialog.find(DialogControl::Label1);
    EXPECT_EQ(label1.caption, u"Choose your Korvix Card Setting?");
    EXPECT_EQ(label1.place, (forms::Twips{360, 0, 2265, 645}));
    EXPECT_EQ(label1.font, (forms::Font{u"Tahoma", 12, true, true}));
    EXPECT_EQ(label1.align, forms::Align::Centre);
    struct Option {
        DialogControl id;
        DialogControl frame;
        int left;
        std::u16string_view caption;
        bool selected;
    };
    // The numbering is not regular: in Frame1 the Output choice is Option2 and Input is Option1,
    // while in the other frames Output has the lower number. Code that goes by odd and even
    // numbers would swap port directions in one frame. Output is the preselected choice in all
    // three.
    for (const Option& o :
         {Option{DialogControl::Option2, DialogControl::Frame1, 240, u"Output", true},
          Option{DialogControl::Option1, DialogControl::Frame1, 1560, u"Input", false},
          Option{DialogControl::Option3, DialogControl::Frame2, 240, u"Output", true},
          Option{DialogControl::Option4, DialogControl::Frame2, 1560, u"Input", false},
          Option{DialogControl::Option5, DialogControl::Frame3, 240, u"Output", true},
          Option{DialogControl::Option6, DialogControl::Frame3, 1560, u"Input", false}}) {
        const auto& row = *dialog.find(o.id);
        EXPECT_EQ(row.kind, ControlKind::Option);
        EXPECT_EQ(row.parent, o.frame);
        // The left button ends at 240 + 975 = 1215, before the right one begins at 1560; that one
        // ends at 2535, inside the frame's width of 2775.
        EXPECT_EQ(row.place, (forms::Twips{o.left, 280, 975, 375}));
        EXPECT_EQ(row.caption, o.caption);
        EXPECT_EQ(row.value, o.selected);
    }
    // The frames are 960 apart and 855 high, which leaves 105 between them. The last ends at 2640
    // + 855 = 3495, above the OK button at 3720, and the button ends at 4215 of the dialog's 4320.
    const int tops[] = {720, 1680, 2640};
    const DialogControl frames[] = {DialogControl::Frame1, DialogControl::Frame2,
                                    DialogControl::Frame3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.find(frames[i])->place, (forms::Twips{120, tops[i], 2775, 855}));
    }
    const auto& ok = *dialog.find(DialogControl::Command1);
    EXPECT_EQ(ok.caption, u"OK");
    EXPECT_EQ(ok.place, (forms::Twips{120, 3720, 2775, 495}));
    EXPECT_EQ(ok.font, (forms::Font{u"MS Sans Serif", 13.5, true}));
}

} // namespace
