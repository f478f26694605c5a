// The simulated card's window together with the main window: what its wiring and faults
// are set to shows in what the tester reads, and it changes no call the tester makes.
#include "main_window/main_form.h"
#include "session/card_session.h"
#include "settings_dialog/properties.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "support/recording_driver.h"
#include "support/recording_messages.h"
#include "support/tester_windows.h"
#include "toolkit/gated_timer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using testing_support::RecordingMessages;

namespace {

using Call = testing_support::RecordingDriver::Call;

// The tester on the simulated card, the card's window open.
struct SimulatedCardWindows {
    // Members are built in the order they are declared at the bottom, not the order of this list:
    // the session needs the messages, the recorder needs the session's driver, and the form needs
    // the recorder and the messages. Destruction runs backwards, so the form goes first while the
    // recorder and session it uses still exist.
    SimulatedCardWindows()
        : session(messages, "libno-such-8255.so", CardSession::CardChoice::SimulatedOnly)
        , recorder(&session.driver())
        , form(recorder, messages) {
        form.show();
        session.attach(form);
        // The card's window opens once the main window has been painted.
        QTRY_VERIFY(session.simulatedCardPanel() && session.simulatedCardPanel()->isVisible());
    }
    // Finds a widget by object name and type. An unknown name or a wrong type gives null, and the
    // callers use the result directly, so the object names in the window are part of what these
    // tests rely on.
    template <typename T = QWidget> T* panel(const char* name) {
        return session.simulatedCardPanel()->findChild<T*>(QString::fromLatin1(name));
    }
    template <typename T = QWidget> T* main(const char* name) {
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    // The base address is fixed at 300 hex, and true makes a port an input. For example (false,
    // true, false) leaves A and C as outputs and B as input.
    void lockAndConfirm(bool aInput, bool bInput, bool cInput) {
        testing_support::lockAndConfirm(form, QStringLiteral("300"), aInput, bInput, cInput);
    }
    void startAutoTest() { QTest::mouseClick(main<QPushButton>("Command25"), Qt::LeftButton); }
    // Fires the timer by hand, so a test decides exactly when a tick happens and need not wait for
    // an interval.
    void tick() { form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"))->fire(); }
    QString display(const char* name) { return main<QLineEdit>(name)->text(); }
    // Takes the port from the fourth character and the bit from the fifth: "PinC4" gives port 2
    // and bit 4, so the levels are shifted right by 4 and masked with 1. It asks the card model,
    // not the drawn lamp; lampShown covers the drawing.
    bool pinLit(const char* name) {
        return session.simulatedCard().pinLevels(name[3] - 'A') >> (name[4] - '0') & 1;
    }

    // The order of these four members matters, as each one is built from those above it.
    RecordingMessages messages;
    CardSession session;
    // Sits between the form and the session's driver, so calls the form makes pass through here.
    // Calls made on the session's driver directly are not recorded.
    testing_support::RecordingDriver recorder;
    MainForm form;
};

} // namespace

// Each slot builds its own card and windows, so no test depends on what another left behind. A new
// test has to be declared among the private slots, or QTest will not run it.
class SimulatedCardWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensBesideTheMainWindow();
    void loopbackShowsTheCounterOnTheInputDisplay();
    void stuckBitShowsInTheDisplay();
    void clickedPinIsReadAtTheNextTick();
    void modeSetClearsTheLevelsShown();
    void panelShowsTheProgrammedDirections();
    void itsWindowChangesNoCallTheTesterMakes();
    void theCardChecksFaultsCanBeChosenHere();
    void pinsShowWhatTheCardCarries();
    void pinsBoxLooksAsAPlainBox();
};

void SimulatedCardWindowTest::opensBesideTheMainWindow() {
    SimulatedCardWindows windows;
    QWidget* panel = windows.session.simulatedCardPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Korvix Simulated Card"));
    // Frame geometry includes the title bar and borders, so this checks that the windows do not
    // overlap as the user sees them, not just their contents.
    QVERIFY(!panel->frameGeometry().intersects(windows.form.frameGeometry()));
    QCOMPARE(panel->frameGeometry().top(), windows.form.frameGeometry().top());
    QVERIFY(windows.main<QLabel>("CardNotice")->isVisible());
    QVERIFY2(windows.messages.shown.isEmpty(), "asked for on the command line: no box");
    QCOMPARE(windows.form.windowTitle(), QStringLiteral("Korvix Card Tester (Alpha Version)"));
}

void SimulatedCardWindowTest::loopbackShowsTheCounterOnTheInputDisplay() {
    SimulatedCardWindows windows;
    windows.lockAndConfirm(false, false, true);
    auto* cable = windows.panel<QComboBox>("Cable");
    // The entry is chosen by its data, not its position. If the data were not found the index
    // would be -1, the text empty, and the next check would fail.
    cable->setCurrentIndex(cable->findData(QStringLiteral("A-C")));
    QCOMPARE(cable->currentText(), QStringLiteral("Loopback A-C"));
    windows.startAutoTest();
    for (int step = 1; step <= 20; ++step) {
        windows.tick();
        // The display shows the inverse of the byte read, 255 minus it. With A wired to C, tick 1
        // reads 1 and shows 254, and tick 20 reads 20 and shows 235.
        QCOMPARE(windows.display("Text4"), QString::number(255 - step));
    }
}

void SimulatedCardWindowTest::stuckBitShowsInTheDisplay() {
    SimulatedCardWindows windows;
    windows.lockAndConfirm(false, false, true);
    windows.panel<QComboBox>("Fault")->setCurrentIndex(2); // stuck low
    // Ports count from 0, so index 2 is port C, the one set up as an input above.
    windows.panel<QComboBox>("FaultPort")->setCurrentIndex(2);
    windows.panel<QSpinBox>("FaultBit")->setValue(4);
    QVERIFY(!windows.pinLit("PinC4"));
    windows.startAutoTest();
    windows.tick();
    // The untouched bits read high, so C reads 0xFF without bit 4, which is 0xEF or 239, and the
    // display shows 255 - 239 = 16.
    QCOMPARE(windows.display("Text4"), QStringLiteral("16")); // reads 0xEF
}

void SimulatedCardWindowTest::clickedPinIsReadAtTheNextTick() {
    SimulatedCardWindows windows;
    windows.lockAndConfirm(false, true, false);
    windows.startAutoTest();
    windows.tick();
    // Inputs left alone read high: 255 is read and 0 is shown.
    QCOMPARE(windows.display("Text3"), QStringLiteral("0"));
    QTest::mouseClick(windows.panel<QAbstractButton>("PinB7"), Qt::LeftButton);
    QTest::mouseClick(windows.panel<QAbstractButton>("PinB0"), Qt::LeftButton);
    QCOMPARE(windows.display("Text3"), QStringLiteral("0")); // nothing is read between ticks
    windows.tick();
    // The clicks pull bits 7 and 0 low, so B reads 0x7E or 126, shown as 255 - 126 = 129, the sum
    // of the two bits' weights.
    QCOMPARE(windows.display("Text3"), QStringLiteral("129"));
    QTest::mouseClick(windows.panel<QAbstractButton>("PinA0"), Qt::LeftButton); // an output
    // The pin is compared with the latch and not with a fixed level, so the check does not depend
    // on how far the counter has run.
    QVERIFY2(windows.pinLit("PinA0") == (windows.session.simulatedCard().latch(0) & 1),
             "an output pin follows the card, not the click");
}

void SimulatedCardWindowTest::modeSetClearsTheLevelsShown() {
    SimulatedCardWindows windows;
    windows.lockAndConfirm(false, false, false);
    QTest::mouseClick(windows.form.findChild<QGroupBox*>(QStringLiteral("Frame1"))
                          ->findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    QVERIFY(windows.pinLit("PinA0"));
    // Goes straight to the session's driver, past the form and the recorder. 0x303 is the control
    // register of a card at 0x300, and 0x80 is a mode set with all ports as outputs; an 8255
    // clears its output latches on a mode set, so A0 drops even though it stays an output.
    windows.session.driver().Out8255(0x303, 0x80);
    QVERIFY(!windows.pinLit("PinA0"));
    // The label is redrawn from the event loop, so it is waited for, while the card's own state
    // above can be checked at once.
    QTRY_COMPARE(windows.panel<QLabel>("CardStatus")->text(),
                 QStringLiteral("Card at 300 hex, control word 80 hex"));
}

void SimulatedCardWindowTest::panelShowsTheProgrammedDirections() {
    SimulatedCardWindows windows;
    // Nothing has been programmed yet, and an 8255 starts with its ports as inputs.
    QTRY_COMPARE(windows.panel<QLabel>("DirA0")->text(), QStringLiteral("in"));
    windows.lockAndConfirm(false, true, false);
    QTRY_COMPARE(windows.panel<QLabel>("DirA3")->text(), QStringLiteral("out"));
    QTRY_COMPARE(windows.panel<QLabel>("DirB3")->text(), QStringLiteral("in"));
    // Output pins are disabled because the card drives them; a click has nothing to set there.
    QTRY_VERIFY(!windows.panel<QAbstractButton>("PinA3")->isEnabled());
    QVERIFY(windows.panel<QAbstractButton>("PinB3")->isEnabled());
    windows.panel<QComboBox>("Fault")->setCurrentIndex(4); // no card present
    QTRY_COMPARE(windows.panel<QLabel>("DirA3")->text(), QStringLiteral("-"));
}

void SimulatedCardWindowTest::itsWindowChangesNoCallTheTesterMakes() {
    // The same session of clicks and ticks, with and without the simulated card's window.
    const auto session = [](card::PortDriver& card) {
        RecordingMessages messages;
        testing_support::RecordingDriver recorder(&card);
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
    simulated::SimulatedCard plain(0x31A);
    const std::vector<Call> without = session(plain);

    // A second card, so that this run starts from the same state as the first and not from where
    // that one stopped.
    simulated::SimulatedCard watched(0x31A);
    SimulatedCardPanel panel(watched);
    panel.show();
    const std::vector<Call> with = session(watched);

    // Sizes are compared first because QCOMPARE prints both on failure, while the comparison of
    // the calls below only reports that they differ.
    QCOMPARE(with.size(), without.size());
    QVERIFY(with == without);
    // The total is 96, of which 90 are three calls for each of 30 ticks. Without a fixed count,
    // two runs that recorded nothing would also be equal.
    QCOMPARE(with.size(), std::size_t{1 + 2 + 30 * 3 + 3});
}

void SimulatedCardWindowTest::theCardChecksFaultsCanBeChosenHere() {
    SimulatedCardWindows windows;
    auto* fault = windows.panel<QComboBox>("Fault");
    const auto choose = [fault](const char* text) {
        fault->setCurrentIndex(fault->findText(QString::fromLatin1(text)));
        // An unknown text gives -1, so a renamed entry fails here with its name instead of leaving
        // a wrong fault selected. The first entry, index 0, is refused too.
        QVERIFY2(fault->currentIndex() > 0, text);
    };
    using Kind = simulated::SimulatedCard::FaultKind;
    choose("Port dead");
    windows.panel<QComboBox>("FaultPort")->setCurrentIndex(1);
    QVERIFY(!windows.panel<QSpinBox>("FaultBit")->isEnabled());
    // A fault's place is counted across the ports as port * 8 + bit, so port B with bit 0 is 8. A
    // dead port concerns all its bits, which is why the bit field is disabled.
    QCOMPARE(windows.session.simulatedCard().fault(),
             (simulated::SimulatedCard::Fault{Kind::DeadPort, 8}));
    choose("Output stage stuck low");
    windows.panel<QSpinBox>("FaultBit")->setValue(3);
    // Port B is still selected from above, so bit 3 gives 1 * 8 + 3 = 11.
    QCOMPARE(windows.session.simulatedCard().fault(),
             (simulated::SimulatedCard::Fault{Kind::OutputStuckLow, 11}));
    choose("No card, the bus echoes");
    QVERIFY(!windows.session.simulatedCard().present());
    // Checked before the click, so that the last check proves the click made the change.
    QVERIFY(!windows.session.simulatedCard().highWins());
    auto* highWins = windows.panel<QAbstractButton>("HighWins");
    // By default mouseClick aims at the widget's centre. The point moves it to 8 pixels from the
    // left edge at mid-height, which matters for a button that takes clicks only over its drawn
    // content.
    QTest::mouseClick(highWins, Qt::LeftButton, {}, QPoint(8, highWins->height() / 2));
    QVERIFY(windows.session.simulatedCard().highWins());
}

namespace {

// Builds the names that pinLit takes apart: port 2 and bit 4 give "PinC4".
QString pinName(int port, int bit) {
    return QStringLiteral("Pin%1%2").arg(QChar(u'A' + port)).arg(bit);
}

// What a pin's lamp shows at its centre, as drawn: lit (amber), dark, or neither.
enum class Lamp { Lit, Dark, Other };
Lamp lampShown(QWidget& pin) {
    // The colours must match exactly. A centre of another colour becomes Other, which fails a test
    // whether it expected lit or dark.
    const QColor centre = pin.grab().toImage().pixelColor(pin.width() / 2, pin.height() / 2);
    return centre == QColor(255, 200, 0)  ? Lamp::Lit
           : centre == QColor(60, 60, 60) ? Lamp::Dark
                                          : Lamp::Other;
}

// A widget's own painting over its background, without its children.
QImage ownPainting(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Giving only DrawWindowBackground leaves out DrawChildren, which is in render's default
    // flags.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// A gradient drawn over a part rounds a channel a unit apart from the same gradient drawn
// over the whole; a part taken from the wrong place is many units off.
bool nearlySame(QRgb a, QRgb b) {
    // Two units of difference in a colour channel pass and three do not; alpha must be equal.
    const auto near = [](int x, int y) { return std::abs(x - y) <= 2; };
    return near(qRed(a), qRed(b)) && near(qGreen(a), qGreen(b)) && near(qBlue(a), qBlue(b)) &&
           qAlpha(a) == qAlpha(b);
}

// The first pixel of the ring one pixel wide around a pin's lamp where the pin's
// drawing differs from the box's painting at its place, or an empty text.
QString ringDifference(QWidget& pin, const QImage& box) {
    // Converted to the format ownPainting uses, so that pixels from the two images can be compared
    // directly.
    const QImage drawn = pin.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pin.height(); ++y) {
        for (int x = 0; x < pin.width(); ++x) {
            const bool ring = x == 0 || y == 0 || x == pin.width() - 1 || y == pin.height() - 1;
            // A pin's position is relative to its parent, so the image must be of the box that
            // directly holds the pin. For a pin at 20,30 its pixel 0,5 is compared with the box's
            // pixel 20,35.
            const QPoint there = pin.pos() + QPoint(x, y);
            if (ring && !nearlySame(drawn.pixel(x, y), box.pixel(there))) {
                return QStringLiteral("%1 at %2,%3: %4 where the box shows %5")
                    .arg(pin.objectName())
                    .arg(x)
                    .arg(y)
                    .arg(drawn.pixel(x, y), 8, 16)
                    .arg(box.pixel(there), 8, 16);
            }
        }
    }
    return {};
}

} // namespace

// The window redraws only the pins whose state changed; after each change of the card or
// the bench, every one of the 24 lamps still shows its pin's level, and an input is
// clickable exactly where the card has one.
void SimulatedCardWindowTest::pinsShowWhatTheCardCarries() {
    SimulatedCardWindows windows;
    windows.lockAndConfirm(false, true, false); // A and C outputs, B inputs
    windows.startAutoTest();
    auto& card = windows.session.simulatedCard();
    auto* fault = windows.panel<QComboBox>("Fault");
    const auto chooseFault = [fault](const char* text) {
        fault->setCurrentIndex(fault->findText(QString::fromLatin1(text)));
    };
    // The steps build on one another and must stay in this order: the loopback, for instance, is
    // still in place when the fault is chosen and when the card comes back.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a tick", [&] { windows.tick(); }},
        {"another tick", [&] { windows.tick(); }},
        {"an input pulled low",
         [&] { QTest::mouseClick(windows.panel<QAbstractButton>("PinB3"), Qt::LeftButton); }},
        {"a loopback A to B",
         [&] {
             auto* cable = windows.panel<QComboBox>("Cable");
             cable->setCurrentIndex(cable->findData(QStringLiteral("A-B")));
         }},
        {"a tick on the loopback", [&] { windows.tick(); }},
        {"C0 stuck high",
         [&] {
             // The port is set before the kind of fault, so the fault appears on port C from the
             // start.
             windows.panel<QComboBox>("FaultPort")->setCurrentIndex(2);
             chooseFault("Bit stuck high");
         }},
        {"no card", [&] { chooseFault("No card present"); }},
        {"the card back", [&] { chooseFault("None"); }},
        {"a tick with the card back", [&] { windows.tick(); }},
    };
    // Counts lit lamps over all steps, for the two checks at the end.
    int litSeen = 0;
    for (const auto& [what, step] : steps) {
        step();
        QCoreApplication::processEvents(); // the window redraws from the event loop
        for (int port = 0; port < 3; ++port) {
            // Read after the events are processed, so the drawing and the card are compared in the
            // same state.
            const std::uint8_t levels = card.pinLevels(port);
            const std::uint8_t outputs = card.outputMask(port);
            for (int bit = 0; bit < 8; ++bit) {
                const QString name = pinName(port, bit);
                auto* pin = windows.session.simulatedCardPanel()->findChild<QAbstractButton*>(name);
                const bool high = (levels >> bit) & 1;
                QVERIFY2(lampShown(*pin) == (high ? Lamp::Lit : Lamp::Dark),
                         qPrintable(QStringLiteral("%1 after %2").arg(name, QLatin1String(what))));
                // With no card present all 24 pins must be disabled, whatever the output mask
                // says.
                QVERIFY2(pin->isEnabled() == (card.present() && !((outputs >> bit) & 1)),
                         qPrintable(QStringLiteral("%1 after %2").arg(name, QLatin1String(what))));
                litSeen += high;
            }
        }
    }
    QVERIFY(litSeen > 0);
    // Nine steps of 24 pins make 216 looks. Some must be lit and some dark, or the comparisons
    // above would have exercised only one of the two states.
    QVERIFY(litSeen < int(steps.size()) * 24);
}

// A pin draws the box's painting beneath its lamp itself, from a copy; the copy never
// shows a look the box no longer has, nor a place the pin has left.
void SimulatedCardWindowTest::pinsBoxLooksAsAPlainBox() {
    SimulatedCardWindows windows;
    QWidget* panel = windows.session.simulatedCardPanel();
    auto* box = windows.panel<QGroupBox>("Pins");
    QVERIFY(box && QTest::qWaitForWindowExposed(panel));
    QFont larger = panel->font();
    larger.setPointSizeF(larger.pointSizeF() + 3);
    QPalette tinted = panel->palette();
    tinted.setColor(QPalette::Window, QColor(200, 220, 240));
    tinted.setColor(QPalette::WindowText, QColor(120, 0, 0));
    // A background that differs at every place, so a part taken from the wrong place shows.
    QLinearGradient sweep(0, 0, panel->width(), panel->height());
    sweep.setColorAt(0, QColor(255, 255, 255));
    sweep.setColorAt(1, QColor(0, 60, 120));
    // Copied before any change runs, so applying it later also drops the tinted text colour.
    QPalette swept = panel->palette();
    swept.setBrush(QPalette::Window, QBrush(sweep));
    // Each change applies on top of those before it: the larger font and the swept background are
    // still in force when the window grows and when the box is disabled.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"as shown", [] {}},
        {"another palette", [&] { panel->setPalette(tinted); }},
        {"a swept background", [&] { panel->setPalette(swept); }},
        {"a larger font", [&] { panel->setFont(larger); }},
        {"a wider window", [&] { panel->resize(panel->width() + 60, panel->height() + 40); }},
        {"disabled", [&] { box->setEnabled(false); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        // The change is painted, and then each pin takes its copy of the box's new look.
        QTest::qWait(50);
        // A reference box under the same parent inherits the same palette and font, and the same
        // geometry puts it over the same part of the sweep. It is never shown, and it leaves the
        // parent again at the end of each round.
        QGroupBox plain(box->title(), box->parentWidget());
        plain.setEnabled(box->isEnabled());
        plain.setGeometry(box->geometry());
        const QImage expected = ownPainting(plain);
        for (QAbstractButton* pin : box->findChildren<QAbstractButton*>()) {
            const QString difference = ringDifference(*pin, expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what), difference)));
        }
    }
}

// The test class is defined in this source file, so the code moc generates for it has to be
// included after it, as the next line does.
QTEST_MAIN(SimulatedCardWindowTest)
#include "simulated_card_window_test.moc"
