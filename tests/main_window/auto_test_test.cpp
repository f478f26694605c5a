// The bit panels and the Auto Test, checked by what reaches the card.
#include "support/tester_windows.h"

#include "toolkit/design.h"
#include "toolkit/led_indicator.h"

#include <QTest>

using testing_support::in;
using testing_support::out;
using testing_support::RecordingDriver;
using testing_support::TesterWindows;
using Calls = std::vector<RecordingDriver::Call>;

namespace {

// Locks 300 and confirms the given directions, leaving a clean call record.
void ready(TesterWindows& windows, bool aInput, bool bInput, bool cInput) {
    windows.lock(QStringLiteral("300"));
    windows.confirm(aInput, bInput, cInput);
    // Drops the control word and the zeros that the OK has just written, so tests can compare the
    // whole record with their own calls.
    windows.card.clear();
}

toolkit::LedIndicator* shape(const TesterWindows& windows, int number) {
    return testing_support::shape(*windows.form, number);
}

// The port is an index here, 0 for A to 2 for C, not an address like 0x300.
int shownByte(const TesterWindows& windows, int port) {
    return testing_support::shownByte(*windows.form, port);
}

bool allDark(const TesterWindows& windows) {
    for (int n = 1; n <= 24; ++n) {
        if (shape(windows, n)->fillStyle() != card::kDark) {
            return false;
        }
    }
    return true;
}

// Each round fires Timer2 once by hand, so hundreds of ticks take no real time. Firing has no
// effect while the timer is stopped, and the stop test relies on that.
void tick(TesterWindows& windows, int times = 1) {
    for (int i = 0; i < times; ++i) {
        windows.timer("Timer2")->fire();
    }
}

void clickAutoTest(TesterWindows& windows) {
    QTest::mouseClick(windows.command25(), Qt::LeftButton);
}

QString caption(const TesterWindows& windows) {
    return windows.command25()->text();
}

} // namespace

// Each test starts from fresh windows, and most go through ready() and then drive the timer with
// tick(). What matters is the exact list of card calls, in order, along with the caption and the
// LEDs that go with it.
class AutoTestTest : public QObject {
    Q_OBJECT
private slots:
    void bitButtonsFlipTheirLedAndWriteTheirPort_data();
    void bitButtonsFlipTheirLedAndWriteTheirPort();
    void bitPanelsAreAsDesigned();
    void ledsAddUpToThePortByte();
    void firstStartCountsOnEveryOutputAndReadsEveryInput();
    void counterTurnsAt255AndAt0();
    void secondStartAlternatesThePatterns();
    void stopResetsInEveryModeAndDirection_data();
    void stopResetsInEveryModeAndDirection();
    void startsAlternateTheModes();
    void bitClickDuringTheTestTakesEffectAtOnce();
    void unlockDuringTheTestStopsIt();
    void inputPortsAreNeverWritten();
    void directionChangeBetweenTicksTakesEffectAtTheNextTick();
    void failedReadIsNotShownAsANumber();
    void runsWithEveryPortAnInput();
};

// Button numbers rise with the bits on A but fall on B and C: bit 0 is button 16 on B and 24 on C.
// Command21 is therefore bit 24 - 21 = 3 of C, with the value 8.
void AutoTestTest::bitButtonsFlipTheirLedAndWriteTheirPort_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("byte");
    QTest::newRow("Command1, A bit 0") << 1 << 0x300 << 1;
    QTest::newRow("Command8, A bit 7") << 8 << 0x300 << 128;
    QTest::newRow("Command16, B bit 0") << 16 << 0x301 << 1;
    QTest::newRow("Command9, B bit 7") << 9 << 0x301 << 128;
    QTest::newRow("Command24, C bit 0") << 24 << 0x302 << 1;
    QTest::newRow("Command17, C bit 7") << 17 << 0x302 << 128;
    QTest::newRow("Command21, C bit 3") << 21 << 0x302 << 8;
}

void AutoTestTest::bitButtonsFlipTheirLedAndWriteTheirPort() {
    QFETCH(int, number);
    QFETCH(int, port);
    QFETCH(int, byte);
    TesterWindows windows;
    ready(windows, false, false, false);
    QTest::mouseClick(windows.bitButton(number), Qt::LeftButton);
    QCOMPARE(shape(windows, number)->fillStyle(), card::kLit);
    QTest::mouseClick(windows.bitButton(number), Qt::LeftButton);
    QCOMPARE(shape(windows, number)->fillStyle(), card::kDark);
    const auto p = static_cast<std::int16_t>(port);
    // The first click lights the LED and writes the bit's value, the second darkens it and writes
    // 0. Two clicks give exactly two writes.
    QCOMPARE(windows.card.calls, (Calls{out(p, static_cast<std::int16_t>(byte)), out(p, 0)}));
}

void AutoTestTest::bitPanelsAreAsDesigned() {
    TesterWindows windows;
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
    for (int port = 0; port < 3; ++port) {
        for (int bit = 0; bit < 8; ++bit) {
            // One number serves for both the LED and the button of a bit, so the pair can be
            // checked together.
            const int n = testing_support::shapeNumber(port, bit);
            QCOMPARE(shape(windows, n)->parentWidget(), windows.frame(port + 1));
            QCOMPARE(shape(windows, n)->fillColor(), colours[port]);
            // Bit 0 is the leftmost and each further bit lies 600 twips to the right, which puts
            // bit 7 at 240 + 4200 = 4440.
            QCOMPARE(shape(windows, n)->x(), toolkit::px(240 + 600 * bit));
            QCOMPARE(windows.bitButton(n)->text(), QString::number(bit));
            QCOMPARE(windows.bitButton(n)->parentWidget(), windows.frame(port + 1));
            QCOMPARE(windows.bitButton(n)->font(),
                     toolkit::designFont(QStringLiteral("Arial Narrow"), 8.25));
            QCOMPARE(windows.bitButton(n)->font().pointSizeF(), 8.25);
        }
    }
}

void AutoTestTest::ledsAddUpToThePortByte() {
    TesterWindows windows;
    ready(windows, false, false, false);
    QTest::mouseClick(windows.bitButton(16), Qt::LeftButton); // B bit 0
    QTest::mouseClick(windows.bitButton(9), Qt::LeftButton);  // B bit 7
    // Each click sends the whole byte of the port, not just its own bit, so the second write is 1
    // + 128 = 129.
    QCOMPARE(windows.card.calls, (Calls{out(0x301, 1), out(0x301, 129)}));
}

void AutoTestTest::firstStartCountsOnEveryOutputAndReadsEveryInput() {
    TesterWindows windows;
    ready(windows, false, true, false);
    // The input box shows the complement of the byte read: 0x0F is 15, and 255 - 15 gives the 240
    // expected below.
    windows.card.reads[0x301] = 0x0F;
    clickAutoTest(windows);
    QCOMPARE(caption(windows), QStringLiteral("Auto Test")); // changes at the first tick
    // The click only starts the timer. The card is first used at the first tick.
    QVERIFY(windows.card.calls.empty());
    tick(windows);
    QCOMPARE(caption(windows), QStringLiteral("Stop (1 of 255)"));
    // One tick serves the ports in the order A, B, C, writing the count to outputs and reading
    // inputs.
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 1), in(0x301, 0x0F), out(0x302, 1)}));
    QCOMPARE(windows.main<QLineEdit>("Text3")->text(), QStringLiteral("240"));
    QCOMPARE(shownByte(windows, 0), 1);
    QCOMPARE(shownByte(windows, 2), 1);
}

void AutoTestTest::counterTurnsAt255AndAt0() {
    TesterWindows windows;
    ready(windows, false, false, false);
    clickAutoTest(windows);
    // The first tick shows 1, so 255 ticks end exactly on the upper turning point.
    tick(windows, 255);
    QCOMPARE(caption(windows), QStringLiteral("Stop (255 of 255)"));
    QCOMPARE(windows.card.writes().back(), out(0x302, 255));
    QCOMPARE(shownByte(windows, 1), 255);
    tick(windows);
    // The second number in the caption is the end the counter is heading for, so it changes from
    // 255 to 0 with the first step down.
    QCOMPARE(caption(windows), QStringLiteral("Stop (254 of 0)"));
    QCOMPARE(windows.card.writes().back(), out(0x302, 254));
    tick(windows, 254);
    QCOMPARE(caption(windows), QStringLiteral("Stop (0 of 0)"));
    QVERIFY(allDark(windows));
    tick(windows);
    QCOMPARE(caption(windows), QStringLiteral("Stop (1 of 255)"));
    // 511 ticks, three ports each, every value on every port in order.
    const Calls writes = windows.card.writes();
    QCOMPARE(writes.size(), std::size_t{511 * 3});
    for (std::size_t t = 0; t < 511; ++t) {
        // The count for tick t, counted from 0: up to t = 254 it is t + 1, ending on 255. Then 509
        // - t runs from 254 at t = 255 down to 0 at t = 509, and the last tick is 1 again.
        const int expected = t < 255 ? int(t) + 1 : (t < 510 ? 509 - int(t) : 1);
        // Each tick leaves three writes, so t * 3 is the one for A and t * 3 + 2 the one for C.
        QCOMPARE(writes[t * 3].value, expected);
        QCOMPARE(writes[t * 3 + 2].port, 0x302);
    }
}

void AutoTestTest::secondStartAlternatesThePatterns() {
    TesterWindows windows;
    ready(windows, false, false, false);
    // The first start runs the counter and the next one the patterns, so one start and stop are
    // used up to reach them.
    clickAutoTest(windows);
    clickAutoTest(windows); // stop the counter
    clickAutoTest(windows);
    windows.card.clear();
    tick(windows);
    QCOMPARE(caption(windows), QStringLiteral("Stop"));
    // 85 is 01010101 and 170 is 10101010 in binary. Neighbouring bits differ, B always shows the
    // opposite of A and C, and each tick swaps the two values.
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 85), out(0x301, 170), out(0x302, 85)}));
    QCOMPARE(shownByte(windows, 1), 170);
    windows.card.clear();
    tick(windows);
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 170), out(0x301, 85), out(0x302, 170)}));
    windows.card.clear();
    tick(windows);
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 85), out(0x301, 170), out(0x302, 85)}));
}

// The tick counts pick the state in which the stop arrives. After 7 ticks the counter shows 7 on
// its way up; after 300 it has turned at 255 and shows 509 - 299 = 210. Two or three pattern ticks
// leave a different phase to come next.
void AutoTestTest::stopResetsInEveryModeAndDirection_data() {
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("ticks");
    QTest::newRow("counter counting up") << 1 << 7;
    QTest::newRow("counter counting down") << 1 << 300;
    QTest::newRow("pattern, first phase next") << 2 << 2;
    QTest::newRow("pattern, second phase next") << 2 << 3;
}

void AutoTestTest::stopResetsInEveryModeAndDirection() {
    QFETCH(int, starts);
    QFETCH(int, ticks);
    TesterWindows windows;
    ready(windows, false, false, true);
    // Each start and stop pair moves on to the other mode, so starts = 2 makes the start below a
    // pattern run.
    for (int s = 1; s < starts; ++s) {
        clickAutoTest(windows);
        clickAutoTest(windows);
    }
    clickAutoTest(windows);
    tick(windows, ticks);
    // Some LED has to be lit before the stop, or finding them all dark afterwards would say
    // nothing.
    QVERIFY(!allDark(windows));
    windows.card.clear();
    windows.card.reads[0x302] = 0x80;
    clickAutoTest(windows);
    QVERIFY(allDark(windows));
    // The stop itself does one more round: 0 to the outputs and one read of the input. 0x80 is
    // 128, shown as 255 - 128 = 127.
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 0), out(0x301, 0), in(0x302, 0x80)}));
    QCOMPARE(windows.main<QLineEdit>("Text4")->text(), QStringLiteral("127"));
    QCOMPARE(caption(windows), QStringLiteral("Auto Test"));
    QCOMPARE(windows.form->fields().StepValue, 0);
    QVERIFY(!windows.timer("Timer2")->isEnabled());
    windows.card.clear();
    tick(windows);
    QVERIFY2(windows.card.calls.empty(), "no tick after a stop");
}

void AutoTestTest::startsAlternateTheModes() {
    TesterWindows windows;
    ready(windows, false, false, false);
    for (int start = 0; start < 4; ++start) {
        clickAutoTest(windows);
        windows.card.clear();
        tick(windows);
        const bool counter = start % 2 == 0;
        // Even starts count, beginning at 1, and odd ones begin the patterns with 85.
        QCOMPARE(windows.card.writes().front().value, counter ? 1 : 85);
        QCOMPARE(caption(windows),
                 counter ? QStringLiteral("Stop (1 of 255)") : QStringLiteral("Stop"));
        // Stops the run, so that the click at the top of the next round is a start again and takes
        // the other mode.
        clickAutoTest(windows);
    }
}

void AutoTestTest::bitClickDuringTheTestTakesEffectAtOnce() {
    TesterWindows windows;
    ready(windows, false, false, false);
    clickAutoTest(windows);
    tick(windows, 4); // all ports show 4
    windows.card.clear();
    QTest::mouseClick(windows.bitButton(1), Qt::LeftButton);
    // The click lights bit 0 on top of the 4 shown, and only A is written, at once and without
    // waiting for a tick.
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 5)}));
    tick(windows);
    // Entry 0 is the click's write and entry 1 the tick's. The counter goes on from its own 4; had
    // it counted from the LEDs, this would be 6.
    QCOMPARE(windows.card.writes()[1], out(0x300, 5)); // the counter's own 5
    QCOMPARE(shownByte(windows, 0), 5);
}

void AutoTestTest::unlockDuringTheTestStopsIt() {
    TesterWindows windows;
    ready(windows, false, true, false);
    clickAutoTest(windows);
    tick(windows, 9);
    windows.card.clear();
    windows.clickToggle();
    QVERIFY(!windows.timer("Timer2")->isEnabled());
    QVERIFY(allDark(windows));
    // Unlocking does the same final round as the stop button. The fake card answers 0xFF for a
    // port that was given no value.
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 0), in(0x301, 0xFF), out(0x302, 0)}));
    QCOMPARE(caption(windows), QStringLiteral("Auto Test"));
    QVERIFY(!windows.command25()->isEnabled());
    QCOMPARE(windows.form->fields().StepValue, 0);
}

void AutoTestTest::inputPortsAreNeverWritten() {
    TesterWindows windows;
    ready(windows, true, false, true);
    for (int start = 0; start < 2; ++start) {
        clickAutoTest(windows);
        tick(windows, 20);
        clickAutoTest(windows);
    }
    for (const auto& call : windows.card.writes()) {
        QCOMPARE(call.port, 0x301);
    }
    // Two starts with two input ports each, read on 20 ticks and once more at the stop: 2 * 2 * 21
    // = 84.
    QCOMPARE(windows.card.readsMade().size(), std::size_t{2 * 2 * 21});
}

void AutoTestTest::directionChangeBetweenTicksTakesEffectAtTheNextTick() {
    TesterWindows windows;
    ready(windows, false, false, false);
    windows.clickToggle();
    windows.lock(QStringLiteral("300")); // the dialog is open again, and stays open
    clickAutoTest(windows);
    tick(windows, 2);
    windows.confirm(false, false, true);
    // Drops what the OK wrote, so the record below is that of the next tick alone.
    windows.card.clear();
    tick(windows);
    // The counter goes on with 3 on A and B, as the OK does not restart it, while C is now read
    // and no longer written.
    QCOMPARE(windows.card.calls, (Calls{out(0x300, 3), out(0x301, 3), in(0x302, 0xFF)}));
}

void AutoTestTest::failedReadIsNotShownAsANumber() {
    TesterWindows windows;
    ready(windows, false, false, true);
    // 300 does not fit in a byte, so the value counts as a failed read.
    windows.card.reads[0x302] = 300;
    clickAutoTest(windows);
    tick(windows, 3);
    QCOMPARE(windows.main<QLineEdit>("Text4")->text(), QStringLiteral("Read error"));
    // Three failing ticks give one report, so a lasting fault does not bring a new one with every
    // tick.
    QCOMPARE(windows.failures.size(), std::size_t{1});
    windows.card.reads[0x302] = 0x7F;
    tick(windows);
    // A good read replaces the error text: 0x7F is 127, and 255 - 127 = 128.
    QCOMPARE(windows.main<QLineEdit>("Text4")->text(), QStringLiteral("128"));
}

void AutoTestTest::runsWithEveryPortAnInput() {
    TesterWindows windows;
    ready(windows, true, true, true);
    clickAutoTest(windows);
    tick(windows, 2);
    QCOMPARE(windows.card.calls, (Calls{in(0x300, 0xFF), in(0x301, 0xFF), in(0x302, 0xFF),
                                        in(0x300, 0xFF), in(0x301, 0xFF), in(0x302, 0xFF)}));
    // The counter advances with the ticks even when no port takes its value.
    QCOMPARE(caption(windows), QStringLiteral("Stop (2 of 255)"));
}

QTEST_MAIN(AutoTestTest)
#include "auto_test_test.moc"
