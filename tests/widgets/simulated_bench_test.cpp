// The simulated card's bench window together with the main window: what the bench is
// set to shows in what the tester reads, and the bench changes no call the tester makes.
#include "app/card_session.h"
#include "main_window/main_form.h"
#include "platform/bench/simulated_card_panel.h"
#include "platform/toolkit/gated_timer.h"
#include "settings_dialog/properties.h"
#include "support/bench.h"
#include "support/recording_driver.h"
#include "support/recording_messages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using testing_support::RecordingMessages;

namespace {

using Call = testing_support::RecordingDriver::Call;

// Passes every call on and records it with its result.
class Recorder final : public card::PortDriver {
public:
    explicit Recorder(card::PortDriver& inner)
        : inner_(inner) {}
    std::int16_t Out8255(std::int16_t port, std::int16_t value) override {
        // Recorded before the call goes on, while a read can only be recorded after it, since its
        // value is the result.
        calls.push_back({testing_support::RecordingDriver::Kind::Out, port, value});
        return inner_.Out8255(port, value);
    }
    std::int16_t In8255(std::int16_t port) override {
        const std::int16_t value = inner_.In8255(port);
        calls.push_back({testing_support::RecordingDriver::Kind::In, port, value});
        return value;
    }
    std::vector<Call> calls;

private:
    // Not owned: the wrapped driver has to outlive this object.
    card::PortDriver& inner_;
};

// The tester on the simulated card, its bench window open.
struct SimulatedBench {
    SimulatedBench()
        : session(messages, "libno-such-8255.so", CardSession::Card::SimulatedOnly)
        , recorder(session.driver())
        , form(recorder, messages) {
        form.show();
        session.attach(form);
    }
    // Looks widgets up by object name and type. A name or type that doesn't match gives null, and
    // the tests use the result unchecked, so a renamed widget crashes the test instead of failing
    // it.
    template <typename T = QWidget> T* panel(const char* name) {
        return session.benchPanel()->findChild<T*>(QString::fromLatin1(name));
    }
    template <typename T = QWidget> T* main(const char* name) {
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    // True makes a port an input, false an output. The address is fixed at 300 hex, which the
    // tests that write to the card directly or read its status text rely on.
    void lockAndConfirm(bool aInput, bool bInput, bool cInput) {
        testing_support::lockAndConfirm(form, QStringLiteral("300"), aInput, bInput, cInput);
    }
    void startAutoTest() { QTest::mouseClick(main<QPushButton>("Command25"), Qt::LeftButton); }
    // Fires the timer by hand, so a test sets the number of ticks itself without waiting for time
    // to pass.
    void tick() { form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"))->fire(); }
    QString display(const char* name) { return main<QLineEdit>(name)->text(); }
    // Takes the port from the fourth character and the bit from the fifth: "PinC4" gives port 2
    // and bit 4. The shift binds tighter than the mask, so the result is that one bit.
    bool pinLit(const char* name) {
        return session.simulatedCard().pinLevels(name[3] - 'A') >> (name[4] - '0') & 1;
    }

    // The order of these members matters: each is built from those above it, and destruction runs
    // in reverse, so the form goes before the recorder and session it uses.
    RecordingMessages messages;
    CardSession session;
    Recorder recorder;
    MainForm form;
};

} // namespace

// Qt Test runs the private slots it finds through the meta-object, so a new test has to be
// declared here. Each builds its own card, so no state carries over.
class SimulatedBenchTest : public QObject {
    Q_OBJECT
private slots:
    void opensBesideTheMainWindow();
    void loopbackShowsTheCounterOnTheInputDisplay();
    void stuckBitShowsInTheDisplay();
    void clickedPinIsReadAtTheNextTick();
    void modeSetClearsTheLevelsShown();
    void panelShowsTheProgrammedDirections();
    void benchChangesNoCallTheTesterMakes();
};

void SimulatedBenchTest::opensBesideTheMainWindow() {
    SimulatedBench bench;
    QWidget* panel = bench.session.benchPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Korvix Simulated Card"));
    QVERIFY(!panel->frameGeometry().intersects(bench.form.frameGeometry()));
    QCOMPARE(panel->frameGeometry().top(), bench.form.frameGeometry().top());
    QVERIFY(bench.main<QLabel>("CardNotice")->isVisible());
    QVERIFY2(bench.messages.shown.isEmpty(), "asked for on the command line: no box");
    QCOMPARE(bench.form.windowTitle(), QStringLiteral("Korvix Card Tester (Alpha Version)"));
}

void SimulatedBenchTest::loopbackShowsTheCounterOnTheInputDisplay() {
    SimulatedBench bench;
    bench.lockAndConfirm(false, false, true);
    bench.panel<QComboBox>("Cable")->setCurrentIndex(2); // loopback A to C
    bench.startAutoTest();
    for (int step = 1; step <= 20; ++step) {
        bench.tick();
        // The display shows 255 minus the byte read. After the first tick port C carries 1, shown
        // as 254; after the twentieth it carries 20, shown as 235.
        QCOMPARE(bench.display("Text4"), QString::number(255 - step));
    }
}

void SimulatedBenchTest::stuckBitShowsInTheDisplay() {
    SimulatedBench bench;
    bench.lockAndConfirm(false, false, true);
    bench.panel<QComboBox>("Fault")->setCurrentIndex(2); // stuck low
    bench.panel<QComboBox>("FaultPort")->setCurrentIndex(2);
    bench.panel<QSpinBox>("FaultBit")->setValue(4);
    // The fault acts on the pin at once, before any tick has run.
    QVERIFY(!bench.pinLit("PinC4"));
    bench.startAutoTest();
    bench.tick();
    // 0xEF is 239, every bit high but bit 4, and 255 - 239 = 16.
    QCOMPARE(bench.display("Text4"), QStringLiteral("16")); // reads 0xEF
}

void SimulatedBenchTest::clickedPinIsReadAtTheNextTick() {
    SimulatedBench bench;
    bench.lockAndConfirm(false, true, false);
    bench.startAutoTest();
    bench.tick();
    // With nothing driving it, the input port reads 0xFF, which displays as 0.
    QCOMPARE(bench.display("Text3"), QStringLiteral("0"));
    QTest::mouseClick(bench.panel<QAbstractButton>("PinB7"), Qt::LeftButton);
    QTest::mouseClick(bench.panel<QAbstractButton>("PinB0"), Qt::LeftButton);
    QCOMPARE(bench.display("Text3"), QStringLiteral("0")); // nothing is read between ticks
    bench.tick();
    // The two clicks pulled bits 7 and 0 low, so the port reads 0x7E, which is 126, and 255 - 126
    // = 129.
    QCOMPARE(bench.display("Text3"), QStringLiteral("129"));
    QTest::mouseClick(bench.panel<QAbstractButton>("PinA0"), Qt::LeftButton); // an output
    // Compared with the latch and not with a fixed level, because the ticks have been changing the
    // outputs.
    QVERIFY2(bench.pinLit("PinA0") == (bench.session.simulatedCard().latch(0) & 1),
             "an output pin follows the card, not the click");
}

void SimulatedBenchTest::modeSetClearsTheLevelsShown() {
    SimulatedBench bench;
    bench.lockAndConfirm(false, false, false);
    QTest::mouseClick(bench.form.findChild<QGroupBox*>(QStringLiteral("Frame1"))
                          ->findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    QVERIFY(bench.pinLit("PinA0"));
    // Goes straight to the session's driver, past the form and the recorder. 0x303 is the control
    // register, base plus 3, and 0x80 is a mode set with all ports as outputs, which clears the
    // output latches on an 8255.
    bench.session.driver().Out8255(0x303, 0x80);
    QVERIFY(!bench.pinLit("PinA0"));
    QCOMPARE(bench.panel<QLabel>("CardStatus")->text(),
             QStringLiteral("Card at 300 hex, control word 80 hex"));
}

void SimulatedBenchTest::panelShowsTheProgrammedDirections() {
    SimulatedBench bench;
    // Before any control word is written, the ports are inputs.
    QCOMPARE(bench.panel<QLabel>("DirA0")->text(), QStringLiteral("in"));
    bench.lockAndConfirm(false, true, false);
    QCOMPARE(bench.panel<QLabel>("DirA3")->text(), QStringLiteral("out"));
    QCOMPARE(bench.panel<QLabel>("DirB3")->text(), QStringLiteral("in"));
    // Only input pins take clicks; an output is driven by the card.
    QVERIFY(!bench.panel<QAbstractButton>("PinA3")->isEnabled());
    QVERIFY(bench.panel<QAbstractButton>("PinB3")->isEnabled());
    bench.panel<QComboBox>("Fault")->setCurrentIndex(4); // no card present
    QCOMPARE(bench.panel<QLabel>("DirA3")->text(), QStringLiteral("-"));
}

void SimulatedBenchTest::benchChangesNoCallTheTesterMakes() {
    // The same session of clicks and ticks, with and without the bench window.
    const auto session = [](card::PortDriver& card) {
        RecordingMessages messages;
        Recorder recorder(card);
        MainForm form(recorder, messages);
        form.show();
        testing_support::lockAndConfirm(form, QStringLiteral("31a"), false, true, false);
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command25")),
                          Qt::LeftButton);
        for (int i = 0; i < 30; ++i) {
            form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"))->fire();
        }
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Check1")), Qt::LeftButton);
        return recorder.calls;
    };
    // A fresh card for each run, at the address the session types in, so both start from the same
    // state.
    platform::SimulatedCard plain(0x31A);
    const std::vector<Call> without = session(plain);

    platform::SimulatedCard watched(0x31A);
    // Built before the session starts, so the panel is watching from the first call on.
    platform::SimulatedCardPanel panel(watched);
    panel.show();
    const std::vector<Call> with = session(watched);

    // Sizes are compared first so that a failure reports both counts.
    QCOMPARE(with.size(), without.size());
    QVERIFY(with == without);
    // A fixed total, 1 + 2 + 90 + 3 = 96, so two runs that both recorded nothing could not pass as
    // equal.
    QCOMPARE(with.size(), std::size_t{1 + 2 + 30 * 3 + 3});
}

QTEST_MAIN(SimulatedBenchTest)
#include "simulated_bench_test.moc"
