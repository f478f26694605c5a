// The port settings dialog's OK, on its behaviour alone: a fake view and a recording card.
#include "support/fake_form_views.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using card::Port;
using forms::MainControl;
using forms::Message;
using forms::MessageIcon;
using testing_support::FakeTester;
using testing_support::out;
using Calls = std::vector<testing_support::RecordingDriver::Call>;
using Log = std::vector<std::string>;

// One row of the direction table. In the flags true means input, and they stand in the order A, B,
// C in which confirm() takes them.
struct Directions {
    const char* name;
    bool aInput;
    bool bInput;
    bool cInput;
    // The 8255 mode-set word the row must produce: 128 for the mode-set flag, plus 16 when A is an
    // input, 2 for B and 9 for C, whose lower half counts 1 and upper half 8. A_C_input gives 128
    // + 16 + 9 = 153.
    std::int16_t controlWord;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Directions. Without it a failing row would be printed as raw bytes.
void PrintTo(const Directions& row, std::ostream* os) {
    *os << row.name;
}

class Confirm : public ::testing::TestWithParam<Directions> {};

TEST_P(Confirm, ProgramsTheCardAndSwitchesThePanels) {
    const Directions& d = GetParam();
    FakeTester t;
    t.lock(u"300");
    t.confirm(d.aInput, d.bInput, d.cInput);

    // front() on an empty vector is undefined, so the test has to stop here when nothing reached
    // the card.
    ASSERT_FALSE(t.card.calls.empty());
    // The control register sits three above the base, 0x300 + 3. Its write must come first,
    // because a mode set clears whatever the outputs held before it.
    EXPECT_EQ(t.card.calls.front(), out(0x303, d.controlWord));
    const forms::Properties& dialog = *t.form.settingsDialog();
    EXPECT_EQ(dialog.fields().ControlWord, d.controlWord);
    EXPECT_EQ(dialog.fields().CardBase, 0x300);
    EXPECT_EQ(dialog.fields().bits.PaIn, d.aInput ? 1 : 0);
    EXPECT_EQ(dialog.fields().bits.PbIn, d.bInput ? 1 : 0);
    // There is one choice for port C, but the 8255 programs its two halves separately, so both
    // bits must follow that choice.
    EXPECT_EQ(dialog.fields().bits.PcLowerIn, d.cInput ? 1 : 0);
    EXPECT_EQ(dialog.fields().bits.PcUpperIn, d.cInput ? 1 : 0);
    EXPECT_EQ(dialog.fields().bits.GroupBMode, 0);
    EXPECT_EQ(dialog.fields().bits.ModeSetFlag, 1);
    // Indexed by the numeric value of the port below, so the order must stay A, B, C.
    const bool input[] = {d.aInput, d.bInput, d.cInput};
    for (const Port port : card::kPorts) {
        const bool in = input[static_cast<int>(port)];
        // Both panels of a port are checked, so showing the new one without hiding the old one
        // fails too.
        EXPECT_EQ(t.view.isVisible(forms::outputPanel(port)), !in);
        EXPECT_EQ(t.view.isVisible(forms::inputPanel(port)), in);
        EXPECT_EQ(t.form.isOutput(port), !in);
    }
    EXPECT_FALSE(t.view.dialog->visible);
    EXPECT_FALSE(t.view.isVisible(MainControl::Label3));
    EXPECT_TRUE(t.view.isVisible(MainControl::Command25));
    EXPECT_TRUE(t.view.isEnabled(MainControl::Command25));
    EXPECT_TRUE(t.view.messages.empty());
    EXPECT_TRUE(t.view.dialog->messages.empty());
    // The LEDs are all dark: the output ports get 0 again after the mode set.
    for (std::size_t i = 1; i < t.card.calls.size(); ++i) {
        EXPECT_EQ(t.card.calls[i].value, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EightWords, Confirm,
                         ::testing::Values(Directions{"all_output", false, false, false, 128},
                                           Directions{"C_input", false, false, true, 137},
                                           Directions{"B_input", false, true, false, 130},
                                           Directions{"B_C_input", false, true, true, 139},
                                           Directions{"A_input", true, false, false, 144},
                                           Directions{"A_C_input", true, false, true, 153},
                                           Directions{"A_B_input", true, true, false, 146},
                                           Directions{"all_input", true, true, true, 155}),
                         testing_support::CaseName());

// Outputs first, the Auto Test button, inputs after, the dialog and the credits, and only
// then the control word.
TEST(ConfirmOrder, OutputsThenTheButtonThenInputsThenTheWrite) {
    FakeTester t;
    t.lock(u"300");
    // Drops what locking logged, so that the comparison holds the steps of the OK alone.
    t.view.log.entries.clear();
    t.confirm(true, false, true);
    // B is the only output here, so its panels Frame2 and Frame5 switch ahead of the button, while
    // those of A (Frame1, Frame4) and C (Frame3, Frame6) follow it. Within each pair the output
    // panel is switched before the input panel.
    EXPECT_EQ(
        t.view.log.about({"Frame1", "Frame2", "Frame3", "Frame4", "Frame5", "Frame6", "Command25",
                          "Properties", "Label3"}),
        (Log{"Frame2 shown", "Frame5 hidden", "Command25 shown", "Frame1 hidden", "Frame4 shown",
             "Frame3 hidden", "Frame6 shown", "Properties hidden", "Label3 hidden"}));
    EXPECT_EQ(t.card.calls, (Calls{out(0x303, 153), out(0x301, 0)}));
}

TEST(Confirm, AfterTheNextLockTheSameChoicesWriteTheSameWordAgain) {
    FakeTester t;
    t.lock(u"300");
    t.confirm(true, false, true);
    t.clickToggle();
    t.lock(u"300");
    t.card.clear();
    // Pressing OK directly, without confirm(), sets no choices, so 153 can only come from what the
    // first OK left in the dialog.
    t.form.settingsDialog()->Command1Click();
    EXPECT_EQ(t.card.writes().front(), out(0x303, 153));
}

// Two rounds of choices and the word the second must give. The arrays are indexed by port, A
// first, with true for input.
struct Reconfirm {
    const char* name;
    std::array<bool, 3> firstInput;
    std::array<bool, 3> thenInput;
    std::int16_t controlWord;
};

void PrintTo(const Reconfirm& row, std::ostream* os) {
    *os << row.name;
}

class ConfirmAgain : public ::testing::TestWithParam<Reconfirm> {};

// A later OK with other choices programs them: every bit source is set either way, not
// only away from its start value.
TEST_P(ConfirmAgain, ProgramsTheNewChoices) {
    const Reconfirm& r = GetParam();
    FakeTester t;
    t.lock(u"300");
    t.confirm(r.firstInput[0], r.firstInput[1], r.firstInput[2]);
    t.clickToggle();
    t.lock(u"300");
    // Forgets the first round, so the exact comparison below sees only what the second OK writes.
    t.card.clear();
    t.confirm(r.thenInput[0], r.thenInput[1], r.thenInput[2]);

    // The expected record is built in the order of the writes: the control word, then a 0 for each
    // output port. B_input_then_A_C_input gives 153 to 0x303 and a single 0 to 0x301.
    Calls expected{out(0x303, r.controlWord)};
    for (const Port port : card::kPorts) {
        const bool input = r.thenInput[static_cast<std::size_t>(port)];
        EXPECT_EQ(t.form.isOutput(port), !input);
        EXPECT_EQ(t.view.isVisible(forms::outputPanel(port)), !input);
        EXPECT_EQ(t.view.isVisible(forms::inputPanel(port)), input);
        if (!input) {
            expected.push_back(out(static_cast<std::int16_t>(0x300 + static_cast<int>(port)), 0));
        }
    }
    EXPECT_EQ(t.card.calls, expected);
    EXPECT_EQ(t.form.settingsDialog()->fields().ControlWord, r.controlWord);
}

// Every row flips all three ports, so a bit that kept its value from the first round would spoil
// the word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmAgain,
    ::testing::Values(
        Reconfirm{"all_input_then_all_output", {true, true, true}, {false, false, false}, 128},
        Reconfirm{"all_output_then_all_input", {false, false, false}, {true, true, true}, 155},
        Reconfirm{"A_C_input_then_B_input", {true, false, true}, {false, true, false}, 130},
        Reconfirm{"B_input_then_A_C_input", {false, true, false}, {true, false, true}, 153}),
    testing_support::CaseName());

// The dialog is modeless: bits can be set while it waits for OK. The mode-set word
// clears the 8255's output latches, so the output ports get their LEDs back.
TEST(Confirm, LitOutputsAreWrittenAgainAfterTheModeSet) {
    FakeTester t;
    t.ready(false, false, false);
    // Unlocking and locking again brings the dialog back while the main window's bit buttons can
    // be used.
    t.clickToggle();
    t.lock(u"300");
    t.click(forms::command(1)); // A bit 0
    t.click(forms::command(9)); // B bit 7
    t.card.clear();
    t.confirm(false, false, true);
    // C turns into an input, so only A and B are written back: 1 for bit 0 of A and 128 for bit 7
    // of B.
    EXPECT_EQ(t.card.calls, (Calls{out(0x303, 137), out(0x300, 1), out(0x301, 128)}));
}

TEST(Confirm, AnEmptiedAddressShowsTheDialogsRangeMessageAndWritesNothing) {
    FakeTester t;
    t.lock(u"300");
    t.clickToggle();
    t.clear();
    t.card.clear();
    t.confirm(true, false, false);

    const Message expected{u"Port out of range !@#$%\rRange: 300 - 31F", std::nullopt,
                           MessageIcon::None};
    EXPECT_EQ(t.view.dialog->messages, std::vector<Message>{expected});
    EXPECT_TRUE(t.view.messages.empty()) << "the dialog's own box, not the main window's";
    EXPECT_TRUE(t.card.calls.empty());
    EXPECT_EQ(t.form.settingsDialog()->fields().AddressError, -1) << "nobody clears it";
    // 128 + 16, the word for A as an input. It is built before the address is refused, and the
    // refusal only keeps it from the card.
    EXPECT_EQ(t.form.settingsDialog()->fields().ControlWord, 144) << "built all the same";
    EXPECT_TRUE(t.view.isVisible(MainControl::Frame4)) << "the panels switched all the same";
    EXPECT_FALSE(t.view.dialog->visible);
}

TEST(Confirm, ARetypedAddressIsProgrammedWithoutMovingThePorts) {
    FakeTester t;
    t.lock(u"300");
    t.clickToggle();
    t.clear();
    // The address is typed but not locked. OK reads it from the box, whereas the main window's
    // ports move only on a lock.
    t.type(u"310");
    t.card.clear();
    t.confirm(false, false, false);
    // The LEDs describe the ports at 0x300, so they are not sent to the base at 0x310; only its
    // control register, 0x310 + 3, is written.
    EXPECT_EQ(t.card.calls, (Calls{out(0x313, 128)})) << "no LED rewrite on another card";
    EXPECT_EQ(t.form.settingsDialog()->fields().CardBase, 0x310);
    EXPECT_EQ(t.form.fields().PortA, 0x300);
    EXPECT_EQ(t.form.fields().BaseAddress, 0x300);
}

TEST(CardCheck, RewritesTheControlWordAndOutputsOnceTheDialogHasProgrammedThem) {
    FakeTester t;
    // Called once before any lock and once between lock and OK, since neither state has a
    // confirmed control word to send.
    t.form.rewriteCardState();
    t.lock(u"300");
    t.form.rewriteCardState();
    EXPECT_TRUE(t.card.calls.empty()) << "nothing programmed yet";
    t.confirm(false, true, false);
    t.click(forms::command(3)); // A bit 2
    t.card.clear();
    t.form.rewriteCardState();
    // The word comes first, 128 + 2 for B as an input. Then A gets its lit bit 2 as 4 and C its
    // dark 0, and B is skipped.
    EXPECT_EQ(t.card.calls, (Calls{out(0x303, 130), out(0x300, 4), out(0x302, 0)}));
}

} // namespace
