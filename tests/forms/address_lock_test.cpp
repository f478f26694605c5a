// The main window's address lock, on its behaviour alone: a fake view and a recording card.
#include "support/fake_form_views.h"

#include "card/address.h"

#include <gtest/gtest.h>

namespace {

using forms::MainControl;
using forms::Message;
using forms::MessageIcon;
using testing_support::FakeTester;
using testing_support::in;
using testing_support::out;
using Calls = std::vector<testing_support::RecordingDriver::Call>;
using Log = std::vector<std::string>;

const Message kPrompt{u"Insert the address base!", u"Error !@#$%", MessageIcon::Information};
const Message kRange{u"Port out of range !@#$%\rRange: 300 - 31F", u"Error !@#$%",
                     MessageIcon::Information};

struct Accepted {
    const char* name;
    std::u16string_view text;
    std::int16_t base;
};

void PrintTo(const Accepted& row, std::ostream* os) {
    *os << row.name;
}

class ValidAddress : public ::testing::TestWithParam<Accepted> {};

TEST_P(ValidAddress, EnterLocksItAndOpensTheDialog) {
    FakeTester t;
    t.type(GetParam().text);
    t.enter();
    const std::int16_t base = GetParam().base;
    EXPECT_TRUE(t.view.messages.empty());
    EXPECT_EQ(t.form.fields().BaseAddress, base);
    EXPECT_EQ(t.form.fields().PortA, base);
    EXPECT_EQ(t.form.fields().PortB, base + 1);
    EXPECT_EQ(t.form.fields().PortC, base + 2);
    EXPECT_TRUE(t.form.check1Value());
    EXPECT_TRUE(t.view.toggleShown);
    EXPECT_EQ(t.view.shown(MainControl::Check1), "Unlocked");
    EXPECT_FALSE(t.view.isEnabled(MainControl::Text1));
    EXPECT_TRUE(t.view.bitButtonsEnabled(true));
    EXPECT_TRUE(t.view.isEnabled(MainControl::Command25));
    EXPECT_FALSE(t.view.isVisible(MainControl::Command25)) << "shown once directions are chosen";
    ASSERT_TRUE(t.view.dialog);
    EXPECT_TRUE(t.view.dialog->visible);
    EXPECT_TRUE(t.card.writes().empty()) << "locking alone writes nothing";
    EXPECT_EQ(t.view.locked, (std::vector<std::int16_t>{base, base})) << "once per lock run";
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidAddress,
                         ::testing::Values(Accepted{"300", u"300", 0x300},
                                           Accepted{"31F", u"31F", 0x31F},
                                           Accepted{"31f", u"31f", 0x31F},
                                           Accepted{"30a", u"30a", 0x30A},
                                           Accepted{"310", u"310", 0x310}),
                         testing_support::CaseName());

// Enter sets the toggle (the lock handler runs nested) and then runs the handler again
// itself: the dialog is hidden and shown once per run. A click runs it once.
TEST(AddressLock, TheDialogIsHiddenAndShownOncePerRunOfTheLockHandler) {
    FakeTester byEnter;
    byEnter.lock(u"300");
    EXPECT_EQ(byEnter.view.log.about({"Properties"}),
              (Log{"Properties made", "Properties hidden", "Properties shown", "Properties hidden",
                   "Properties shown"}));

    FakeTester byClick;
    byClick.type(u"300");
    byClick.clickToggle();
    EXPECT_EQ(byClick.view.log.about({"Properties"}),
              (Log{"Properties made", "Properties hidden", "Properties shown"}));
    EXPECT_EQ(byClick.form.fields().PortC, 0x302);
}

// A failed lock unpresses the toggle from inside the handler: the nested run unlocks, and
// only then is the box emptied; the outer run stops there, and Enter's own run finds an
// empty box and a suppressed prompt.
TEST(AddressLock, AFailedLockUnlocksInsideItselfAndThenEmptiesTheBox) {
    FakeTester t;
    t.type(u"400");
    t.enter();
    EXPECT_EQ(t.view.log.about({"Check1", "Text1", "box"}),
              (Log{
                  // Enter sets the toggle: the first run, nested in the assignment.
                  "Check1 pressed",
                  "Text1 disabled",
                  "Check1 'Unlocked'",
                  "box 'Port out of range !@#$%\rRange: 300 - 31F'",
                  // It unpresses the toggle: the second run, nested again, unlocks.
                  "Check1 unpressed",
                  "Check1 'Locked'",
                  "Text1 enabled",
                  // Back in the first run: the box is emptied.
                  "Text1 ''",
                  // Enter's own run: the unlock branch, with the prompt suppressed.
                  "Check1 'Locked'",
                  "Text1 enabled",
              }));
}

// The unlock's steps in their order: the prompt comes last, once the reset has reached the
// card and the Auto Test button is back to its caption and disabled. Enter in an empty box
// shows it from the innermost of the three runs, before the outer two reset.
TEST(AddressLock, TheUnlockPromptsOnlyAfterItsReset) {
    FakeTester t;
    t.ready(false, false, true);
    t.clickToggle();
    t.clear();
    t.form.Timer1Timer(); // the lock's Enter suppressed the prompt until the clock ticked
    t.card.clear();
    t.view.log.entries.clear();
    Calls reachedTheCard;
    Log shownBefore;
    t.view.whileBoxOpen = [&] {
        reachedTheCard = t.card.calls;
        shownBefore = t.view.log.about({"Check1", "Text1", "Timer2", "Command25", "Text4"});
    };
    t.enter();
    EXPECT_EQ(t.view.messages, std::vector<Message>{kPrompt});
    EXPECT_EQ(reachedTheCard, (Calls{out(0x300, 0), out(0x301, 0), in(0x302, 0xFF)}));
    EXPECT_EQ(shownBefore, (Log{"Check1 pressed", "Check1 unpressed", "Check1 'Locked'",
                                "Text1 enabled", "Timer2 stopped", "Command25 'Stop'", "Text4 '0'",
                                "Command25 'Auto Test'", "Command25 disabled"}));
    EXPECT_EQ(t.card.calls.size(), std::size_t{9}) << "the two outer runs reset after the box";
}

struct Refused {
    const char* name;
    std::u16string_view text;
};

void PrintTo(const Refused& row, std::ostream* os) {
    *os << row.name;
}

class InvalidAddress : public ::testing::TestWithParam<Refused> {};

TEST_P(InvalidAddress, ShowsTheRangeMessageOnceAndStaysUnlocked) {
    FakeTester t;
    t.type(GetParam().text);
    t.enter();
    EXPECT_EQ(t.view.messages, std::vector<Message>{kRange});
    EXPECT_EQ(t.view.shown(MainControl::Text1), "");
    EXPECT_TRUE(t.view.isEnabled(MainControl::Text1));
    EXPECT_FALSE(t.form.check1Value());
    EXPECT_FALSE(t.view.toggleShown);
    EXPECT_EQ(t.view.shown(MainControl::Check1), "Locked");
    EXPECT_EQ(t.form.fields().AddressError, 0) << "the lock handler clears it";
    EXPECT_EQ(t.form.fields().BaseAddress, 0);
    EXPECT_EQ(t.form.fields().PortA, 0);
    EXPECT_FALSE(t.view.dialog);
    EXPECT_TRUE(t.view.bitButtonsEnabled(false));
    EXPECT_TRUE(t.view.locked.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidAddress,
                         ::testing::Values(Refused{"400", u"400"}, Refused{"320", u"320"},
                                           Refused{"2FF", u"2FF"}, Refused{"3A0", u"3A0"},
                                           Refused{"30G", u"30G"}, Refused{"30_point", u"30."},
                                           Refused{"30_space", u"30 "}, Refused{"3", u"3"},
                                           Refused{"31", u"31"}, Refused{"1F", u"1F"},
                                           Refused{"space_31", u" 31"},
                                           Refused{"fullwidth_3", u"\uFF13"
                                                                  "00"}),
                         testing_support::CaseName());

TEST(AddressLock, AFailedLockKeepsThePreviousPorts) {
    FakeTester t;
    t.lock(u"31C");
    t.clickToggle(); // unlock
    t.lock(u"3G0");
    EXPECT_EQ(t.view.messages, std::vector<Message>{kRange});
    EXPECT_EQ(t.form.fields().BaseAddress, 0x31C);
    EXPECT_EQ(t.form.fields().PortA, 0x31C);
    EXPECT_EQ(t.form.fields().PortB, 0x31D);
    EXPECT_EQ(t.form.fields().PortC, 0x31E);
}

struct Attempt {
    const char* name;
    bool byEnter;
};

void PrintTo(const Attempt& row, std::ostream* os) {
    *os << row.name;
}

class EmptyAddress : public ::testing::TestWithParam<Attempt> {};

TEST_P(EmptyAddress, PromptsOncePerClockPeriod) {
    FakeTester t;
    const auto attempt = [&] { GetParam().byEnter ? t.enter() : t.clickToggle(); };
    attempt();
    EXPECT_EQ(t.view.messages, std::vector<Message>{kPrompt});
    EXPECT_FALSE(t.form.check1Value());
    EXPECT_EQ(t.view.shown(MainControl::Check1), "Locked");
    EXPECT_TRUE(t.view.isEnabled(MainControl::Text1));
    EXPECT_FALSE(t.view.dialog);
    EXPECT_EQ(t.form.fields().PromptShown, -1);

    attempt();
    EXPECT_EQ(t.view.messages.size(), 1u) << "no second prompt before the clock ticks";

    t.form.Timer1Timer();
    EXPECT_EQ(t.form.fields().PromptShown, 0);
    attempt();
    EXPECT_EQ(t.view.messages, (std::vector<Message>{kPrompt, kPrompt}));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyAddress,
                         ::testing::Values(Attempt{"Enter", true}, Attempt{"toggle_click", false}),
                         testing_support::CaseName());

TEST(AddressLock, UnlockReturnsToEditingAndKeepsTheText) {
    FakeTester t;
    t.lock(u"300");
    t.clickToggle();
    EXPECT_FALSE(t.form.check1Value());
    EXPECT_EQ(t.view.shown(MainControl::Check1), "Locked");
    EXPECT_TRUE(t.view.isEnabled(MainControl::Text1));
    EXPECT_EQ(t.view.shown(MainControl::Text1), "300");
    EXPECT_TRUE(t.view.bitButtonsEnabled(false));
    EXPECT_FALSE(t.view.isEnabled(MainControl::Command25));
    EXPECT_EQ(t.view.shown(MainControl::Command25), "Auto Test");
    EXPECT_TRUE(t.view.messages.empty()) << "the box is not empty, so no prompt";
    EXPECT_EQ(t.form.fields().PortA, 0x300) << "the ports stay until the next lock";
}

TEST(AddressLock, RelockingMovesThePortsAndShowsTheSameDialogAgain) {
    FakeTester t;
    t.lock(u"300");
    t.confirm(false, true, false);
    t.clickToggle();
    t.view.log.entries.clear();
    t.lock(u"31a");
    EXPECT_EQ(t.form.fields().PortA, 0x31A);
    EXPECT_EQ(t.form.fields().PortB, 0x31B);
    EXPECT_EQ(t.form.fields().PortC, 0x31C);
    EXPECT_TRUE(t.view.dialog->visible);
    EXPECT_EQ(t.view.dialogsMade, 1) << "made once, then only hidden and shown";
    EXPECT_TRUE(t.view.dialog->optionValue(forms::DialogControl::Option4)) << "the last choices";
    EXPECT_TRUE(t.view.log.about({"Frame1", "Frame2", "Frame4", "Frame5"}).empty())
        << "the panels keep their visibility until the next OK";
    EXPECT_TRUE(t.form.isOutput(card::Port::A));
    EXPECT_FALSE(t.form.isOutput(card::Port::B));
}

// Before any lock the port fields are 0: the reset tick of the unlock asks the driver for
// port 0; keeping that off the PC's own port 0 is the driver guard's business. The click
// presses the toggle and the unlock unpresses it, nested, so the handler runs twice.
TEST(AddressLock, TheResetBeforeAnyLockReadsPortZero) {
    FakeTester t;
    t.clickToggle();
    EXPECT_EQ(t.card.calls, (Calls(6, in(0, 0xFF))));
    EXPECT_EQ(t.view.shown(MainControl::Text2), "0");
    EXPECT_EQ(t.view.shown(MainControl::Text4), "0");
}

TEST(AddressLock, SettingTheToggleToTheValueItHasRunsNothing) {
    FakeTester t;
    t.form.setCheck1Value(false);
    EXPECT_TRUE(t.view.log.entries.empty());
    EXPECT_TRUE(t.card.calls.empty());
    t.type(u"300");
    t.form.setCheck1Value(true); // a change: the lock handler runs, nested
    EXPECT_EQ(t.form.fields().PortA, 0x300);
    const std::size_t logged = t.view.log.entries.size();
    t.form.setCheck1Value(true);
    EXPECT_EQ(t.view.log.entries.size(), logged);
}

TEST(AddressLock, KeysOtherThanEnterAreLeftToTheBox) {
    FakeTester t;
    t.type(u"300");
    for (const int key : {int('3'), int('a'), 8, 10, 27, 0}) {
        EXPECT_FALSE(t.form.Text1KeyPress(key)) << key;
    }
    EXPECT_TRUE(t.view.log.entries.empty());
    EXPECT_TRUE(t.form.Text1KeyPress(13));
    EXPECT_TRUE(t.form.check1Value());
}

TEST(Clock, ShowsShortDateDashesLongTimeAndAllowsThePromptAgain) {
    FakeTester t;
    t.enter();
    ASSERT_EQ(t.form.fields().PromptShown, -1);
    t.view.clock = {u"22.12.26", u"14:05:09"};
    t.form.Timer1Timer();
    EXPECT_EQ(t.view.shown(MainControl::Label4), "22.12.26 --- 14:05:09");
    EXPECT_EQ(t.form.fields().PromptShown, 0);
}

// A box blocks its handler; the handler then goes on where it stopped.
TEST(AddressLock, TheHandlerGoesOnAfterItsBoxIsDismissed) {
    FakeTester t;
    std::vector<std::string> whenOpen;
    t.view.whileBoxOpen = [&] { whenOpen.push_back(t.view.shown(MainControl::Text1)); };
    t.type(u"400");
    t.enter();
    EXPECT_EQ(whenOpen, std::vector<std::string>{"400"}) << "the box shows before the text goes";
    EXPECT_EQ(t.view.shown(MainControl::Text1), "");
}

TEST(Closing, HidesTheDialogStopsTheTimersAndEndsTheProgram) {
    FakeTester t;
    t.ready(false, false, false);
    t.clickToggle();
    t.lock(u"300"); // the dialog is open again
    t.clickAutoTest();
    t.tick(3);
    ASSERT_TRUE(t.view.dialog->visible);
    t.card.clear();
    t.view.log.entries.clear();
    t.form.Form_Unload();
    EXPECT_FALSE(t.view.dialog->visible);
    EXPECT_FALSE(t.view.timers[0]);
    EXPECT_FALSE(t.view.timers[1]);
    EXPECT_TRUE(t.view.ended);
    EXPECT_EQ(t.view.log.entries.back(), "program ended");
    EXPECT_TRUE(t.card.calls.empty()) << "the card keeps what was last written";
}

TEST(Controls, DesignerNumbersServeTheirPortsAndBits) {
    // Port A counts up from Command1, ports B and C count down from Command16 and 24.
    struct Row {
        card::Port port;
        int bit;
        const char* button;
        const char* shape;
    };
    for (const Row& row :
         {Row{card::Port::A, 0, "Command1", "Shape1"}, Row{card::Port::A, 7, "Command8", "Shape8"},
          Row{card::Port::B, 0, "Command16", "Shape16"},
          Row{card::Port::B, 7, "Command9", "Shape9"},
          Row{card::Port::C, 0, "Command24", "Shape24"},
          Row{card::Port::C, 7, "Command17", "Shape17"}}) {
        EXPECT_STREQ(forms::controlName(forms::bitButton(row.port, row.bit)), row.button);
        EXPECT_STREQ(forms::controlName(forms::led(row.port, row.bit)), row.shape);
    }
    for (int n = 1; n <= 24; ++n) {
        const forms::PortBit at = forms::portBit(n);
        EXPECT_EQ(forms::designerNumber(at.port, at.bit), n);
        EXPECT_EQ(forms::numberOf(forms::command(n)), n);
        EXPECT_EQ(forms::numberOf(forms::shape(n)), n);
    }
    EXPECT_STREQ(forms::controlName(MainControl::Command25), "Command25");
    EXPECT_STREQ(forms::controlName(forms::display(card::Port::C)), "Text4");
    EXPECT_STREQ(forms::controlName(forms::inputPanel(card::Port::A)), "Frame4");
    EXPECT_STREQ(forms::controlName(forms::DialogControl::Option6), "Option6");
}

} // namespace
