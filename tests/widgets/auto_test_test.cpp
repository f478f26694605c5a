// The bit panels and the Auto Test, checked by what reaches the card.
#include "support/bench.h"

#include "platform/toolkit/design.h"
#include "platform/toolkit/led_indicator.h"

#include <QTest>

using testing_support::Bench;
using testing_support::in;
using testing_support::out;
using testing_support::RecordingDriver;
using Calls = std::vector<RecordingDriver::Call>;

namespace {

// Locks 300 and confirms the given directions, leaving a clean call record.
void ready(Bench& bench, bool aInput, bool bInput, bool cInput) {
    // The lock and the confirmed directions reach the card themselves, so the record is emptied
    // last and a test can compare it whole with what it caused.
    bench.lock(QStringLiteral("300"));
    bench.confirm(aInput, bInput, cInput);
    bench.card.clear();
}

// Looks the LED up by its object name and gives null when there is none. Callers use the result at
// once, so the number has to be within 1 to 24.
toolkit::LedIndicator* shape(const Bench& bench, int number) {
    return bench.form->findChild<toolkit::LedIndicator*>(QStringLiteral("Shape%1").arg(number));
}

// The eight Shape numbers of a port, bit 0 first.
std::array<int, 8> shapesOf(int port) {
    std::array<int, 8> numbers{};
    for (int bit = 0; bit < 8; ++bit) {
        // Port A's numbers rise with the bit, while those of B and C fall: bit 7 is 8 on port A,
        // 16 - 7 = 9 on port B and 24 - 7 = 17 on port C.
        numbers[static_cast<std::size_t>(bit)] = port == 0 ? 1 + bit : (port == 1 ? 16 : 24) - bit;
    }
    return numbers;
}

// Rebuilds the byte from the LEDs alone, not from the card's record, so what the window shows can
// be checked apart from what was written. Each comparison gives 0 or 1, shifted to its bit: with
// only bits 0 and 2 lit the result is 1 + 4 = 5.
int shownByte(const Bench& bench, int port) {
    int byte = 0;
    const auto numbers = shapesOf(port);
    for (int bit = 0; bit < 8; ++bit) {
        byte |= (shape(bench, numbers[static_cast<std::size_t>(bit)])->fillStyle() == card::kLit)
                << bit;
    }
    return byte;
}

bool allDark(const Bench& bench) {
    for (int n = 1; n <= 24; ++n) {
        if (shape(bench, n)->fillStyle() != card::kDark) {
            return false;
        }
    }
    return true;
}

// Fires the timer by hand instead of waiting for it, so the number of ticks is exact and does not
// depend on the clock.
void tick(Bench& bench, int times = 1) {
    for (int i = 0; i < times; ++i) {
        bench.timer("Timer2")->fire();
    }
}

// The same button starts and stops, so what a click does depends on the clicks before it.
void clickAutoTest(Bench& bench) {
    QTest::mouseClick(bench.command25(), Qt::LeftButton);
}

QString caption(const Bench& bench) {
    return bench.command25()->text();
}

} // namespace

// Each test builds its own Bench, so the counter, the alternation of the modes and the card's
// record start afresh. Qt Test calls a slot ending in _data first, to fill the table for its
// namesake.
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

// The byte is 1 shifted by the bit: Command21 is bit 24 - 21 = 3 of port C, so 8. Both ends of
// each port are tried because the numbering runs backwards on B and C.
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
    Bench bench;
    ready(bench, false, false, false);
    QTest::mouseClick(bench.bitButton(number), Qt::LeftButton);
    QCOMPARE(shape(bench, number)->fillStyle(), card::kLit);
    QTest::mouseClick(bench.bitButton(number), Qt::LeftButton);
    QCOMPARE(shape(bench, number)->fillStyle(), card::kDark);
    const auto p = static_cast<std::int16_t>(port);
    // A click writes the port's whole byte, so switching the only lit LED off sends 0.
    QCOMPARE(bench.card.calls, (Calls{out(p, static_cast<std::int16_t>(byte)), out(p, 0)}));
}

void AutoTestTest::bitPanelsAreAsDesigned() {
    Bench bench;
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
    for (int port = 0; port < 3; ++port) {
        const auto numbers = shapesOf(port);
        for (int bit = 0; bit < 8; ++bit) {
            const int n = numbers[static_cast<std::size_t>(bit)];
            QCOMPARE(shape(bench, n)->parentWidget(), bench.frame(port + 1));
            QCOMPARE(shape(bench, n)->fillColor(), colours[port]);
            QCOMPARE(shape(bench, n)->x(), toolkit::px(240 + 600 * bit));
            QCOMPARE(bench.bitButton(n)->text(), QString::number(bit));
            QCOMPARE(bench.bitButton(n)->parentWidget(), bench.frame(port + 1));
            QCOMPARE(bench.bitButton(n)->font(),
                     toolkit::designFont(QStringLiteral("Arial Narrow"), 8.25));
            // Checked apart from the font above, since a wrong size inside designFont would stand
            // on both sides of that comparison and pass.
            QCOMPARE(bench.bitButton(n)->font().pointSizeF(), 8.25);
        }
    }
}

void AutoTestTest::ledsAddUpToThePortByte() {
    Bench bench;
    ready(bench, false, false, false);
    QTest::mouseClick(bench.bitButton(16), Qt::LeftButton); // B bit 0
    QTest::mouseClick(bench.bitButton(9), Qt::LeftButton);  // B bit 7
    // The second write carries the first bit along: 1 + 128 = 129.
    QCOMPARE(bench.card.calls, (Calls{out(0x301, 1), out(0x301, 129)}));
}

void AutoTestTest::firstStartCountsOnEveryOutputAndReadsEveryInput() {
    Bench bench;
    ready(bench, false, true, false);
    bench.card.reads[0x301] = 0x0F;
    clickAutoTest(bench);
    QCOMPARE(caption(bench), QStringLiteral("Auto Test")); // changes at the first tick
    QVERIFY(bench.card.calls.empty());
    tick(bench);
    QCOMPARE(caption(bench), QStringLiteral("Stop (1 of 255)"));
    // A tick serves the ports in the order A, B, C and reads an input in its turn, not after the
    // outputs.
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 1), in(0x301, 0x0F), out(0x302, 1)}));
    // Inputs are shown inverted: 255 - 15 = 240.
    QCOMPARE(bench.main<QLineEdit>("Text3")->text(), QStringLiteral("240"));
    QCOMPARE(shownByte(bench, 0), 1);
    QCOMPARE(shownByte(bench, 2), 1);
}

void AutoTestTest::counterTurnsAt255AndAt0() {
    Bench bench;
    ready(bench, false, false, false);
    clickAutoTest(bench);
    // Counting starts from 0 and the first tick gives 1, so 255 ticks reach 255.
    tick(bench, 255);
    QCOMPARE(caption(bench), QStringLiteral("Stop (255 of 255)"));
    QCOMPARE(bench.card.writes().back(), out(0x302, 255));
    QCOMPARE(shownByte(bench, 1), 255);
    // The turn takes no extra tick: 255 is followed straight by 254, and the limit in the caption
    // becomes 0 with it.
    tick(bench);
    QCOMPARE(caption(bench), QStringLiteral("Stop (254 of 0)"));
    QCOMPARE(bench.card.writes().back(), out(0x302, 254));
    tick(bench, 254);
    QCOMPARE(caption(bench), QStringLiteral("Stop (0 of 0)"));
    QVERIFY(allDark(bench));
    tick(bench);
    QCOMPARE(caption(bench), QStringLiteral("Stop (1 of 255)"));
    // 511 ticks, three ports each, every value on every port in order.
    const Calls writes = bench.card.writes();
    QCOMPARE(writes.size(), std::size_t{511 * 3});
    for (std::size_t t = 0; t < 511; ++t) {
        // Here t starts from 0: t = 254 gives 255, t = 255 gives 509 - 255 = 254, t = 509 gives 0,
        // and t = 510 is the first step up again, 1.
        const int expected = t < 255 ? int(t) + 1 : (t < 510 ? 509 - int(t) : 1);
        QCOMPARE(writes[t * 3].value, expected);
        QCOMPARE(writes[t * 3 + 2].port, 0x302);
    }
}

void AutoTestTest::secondStartAlternatesThePatterns() {
    Bench bench;
    ready(bench, false, false, false);
    clickAutoTest(bench);
    clickAutoTest(bench); // stop the counter
    clickAutoTest(bench);
    bench.card.clear();
    tick(bench);
    QCOMPARE(caption(bench), QStringLiteral("Stop"));
    // 85 is 01010101 and 170 is 10101010 in binary, so B shows the complement of A and C, and the
    // next tick swaps the two.
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 85), out(0x301, 170), out(0x302, 85)}));
    QCOMPARE(shownByte(bench, 1), 170);
    bench.card.clear();
    tick(bench);
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 170), out(0x301, 85), out(0x302, 170)}));
    bench.card.clear();
    tick(bench);
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 85), out(0x301, 170), out(0x302, 85)}));
}

// The number of starts picks the mode, 1 for the counter and 2 for the pattern. 300 ticks lie past
// the turn: 300 - 255 = 45 steps down, which is 210.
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
    Bench bench;
    ready(bench, false, false, true);
    // Each pair of clicks is a start and a stop without a tick, which still uses up a mode. With
    // starts = 2 the loop runs once and the start after it gets the pattern.
    for (int s = 1; s < starts; ++s) {
        clickAutoTest(bench);
        clickAutoTest(bench);
    }
    clickAutoTest(bench);
    tick(bench, ticks);
    // Unless something is lit here, the dark panels after the stop would prove nothing.
    QVERIFY(!allDark(bench));
    bench.card.clear();
    bench.card.reads[0x302] = 0x80;
    clickAutoTest(bench);
    QVERIFY(allDark(bench));
    // A stop writes 0 to the outputs and reads the input once more, so Text4 shows that last
    // reading: 255 - 128 = 127.
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 0), out(0x301, 0), in(0x302, 0x80)}));
    QCOMPARE(bench.main<QLineEdit>("Text4")->text(), QStringLiteral("127"));
    QCOMPARE(caption(bench), QStringLiteral("Auto Test"));
    QCOMPARE(bench.form->fields().StepValue, 0);
    QVERIFY(!bench.timer("Timer2")->isEnabled());
    bench.card.clear();
    tick(bench);
    QVERIFY2(bench.card.calls.empty(), "no tick after a stop");
}

void AutoTestTest::startsAlternateTheModes() {
    Bench bench;
    ready(bench, false, false, false);
    for (int start = 0; start < 4; ++start) {
        clickAutoTest(bench);
        // Drops the zeros written by the previous stop, which would otherwise be the first write
        // found.
        bench.card.clear();
        tick(bench);
        const bool counter = start % 2 == 0;
        QCOMPARE(bench.card.writes().front().value, counter ? 1 : 85);
        QCOMPARE(caption(bench),
                 counter ? QStringLiteral("Stop (1 of 255)") : QStringLiteral("Stop"));
        clickAutoTest(bench);
    }
}

void AutoTestTest::bitClickDuringTheTestTakesEffectAtOnce() {
    Bench bench;
    ready(bench, false, false, false);
    clickAutoTest(bench);
    tick(bench, 4); // all ports show 4
    bench.card.clear();
    QTest::mouseClick(bench.bitButton(1), Qt::LeftButton);
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 5)}));
    tick(bench);
    // Index 0 is the click's write and index 1 the tick's. The counter goes from its own 4 to 5;
    // had it counted on from the LEDs, which showed 5, it would have sent 6.
    QCOMPARE(bench.card.writes()[1], out(0x300, 5)); // the counter's own 5
    QCOMPARE(shownByte(bench, 0), 5);
}

void AutoTestTest::unlockDuringTheTestStopsIt() {
    Bench bench;
    ready(bench, false, true, false);
    clickAutoTest(bench);
    tick(bench, 9);
    bench.card.clear();
    bench.clickToggle();
    QVERIFY(!bench.timer("Timer2")->isEnabled());
    QVERIFY(allDark(bench));
    // An unlock makes the same reset as a stop. 0xFF is what the recording card answers for a port
    // that has no value set in reads.
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 0), in(0x301, 0xFF), out(0x302, 0)}));
    QCOMPARE(caption(bench), QStringLiteral("Auto Test"));
    QVERIFY(!bench.command25()->isEnabled());
    QCOMPARE(bench.form->fields().StepValue, 0);
}

void AutoTestTest::inputPortsAreNeverWritten() {
    Bench bench;
    ready(bench, true, false, true);
    // Two starts, so that the counter and the pattern both run.
    for (int start = 0; start < 2; ++start) {
        clickAutoTest(bench);
        tick(bench, 20);
        clickAutoTest(bench);
    }
    for (const auto& call : bench.card.writes()) {
        QCOMPARE(call.port, 0x301);
    }
    // Two runs, two input ports, and 20 ticks plus the read made by the stop: 2 * 2 * 21 = 84.
    QCOMPARE(bench.card.readsMade().size(), std::size_t{2 * 2 * 21});
}

void AutoTestTest::directionChangeBetweenTicksTakesEffectAtTheNextTick() {
    Bench bench;
    ready(bench, false, false, false);
    bench.clickToggle();
    bench.lock(QStringLiteral("300")); // the dialog is open again, and stays open
    clickAutoTest(bench);
    tick(bench, 2);
    bench.confirm(false, false, true);
    bench.card.clear();
    tick(bench);
    // The count goes on from 2 to 3, so confirming new directions does not restart the test; C is
    // now read where it was written before.
    QCOMPARE(bench.card.calls, (Calls{out(0x300, 3), out(0x301, 3), in(0x302, 0xFF)}));
}

void AutoTestTest::failedReadIsNotShownAsANumber() {
    Bench bench;
    ready(bench, false, false, true);
    // 300 does not fit in a byte and so counts as a failed read. Three ticks meet it, but only one
    // failure is reported.
    bench.card.reads[0x302] = 300;
    clickAutoTest(bench);
    tick(bench, 3);
    QCOMPARE(bench.main<QLineEdit>("Text4")->text(), QStringLiteral("Read error"));
    QCOMPARE(bench.failures.size(), std::size_t{1});
    bench.card.reads[0x302] = 0x7F;
    // A single good read brings the number back: 255 - 127 = 128.
    tick(bench);
    QCOMPARE(bench.main<QLineEdit>("Text4")->text(), QStringLiteral("128"));
}

void AutoTestTest::runsWithEveryPortAnInput() {
    Bench bench;
    ready(bench, true, true, true);
    clickAutoTest(bench);
    tick(bench, 2);
    QCOMPARE(bench.card.calls, (Calls{in(0x300, 0xFF), in(0x301, 0xFF), in(0x302, 0xFF),
                                      in(0x300, 0xFF), in(0x301, 0xFF), in(0x302, 0xFF)}));
    QCOMPARE(caption(bench), QStringLiteral("Stop (2 of 255)"));
}

QTEST_MAIN(AutoTestTest)
#include "auto_test_test.moc"
