// The main window's address entry and lock, driven through its real widgets.
#include "support/tester_windows.h"

#include "toolkit/design.h"
#include "toolkit/gated_timer.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using testing_support::in;
using testing_support::out;
using testing_support::TesterWindows;
using toolkit::Message;
using toolkit::MessageIcon;

namespace {

// Messages are compared whole, so text, title and icon all have to match.
const Message kPrompt{QStringLiteral("Insert the address base!"), QStringLiteral("Error !@#$%"),
                      MessageIcon::Information};
const Message kRange{QStringLiteral("Port out of range !@#$%\rRange: 300 - 31F"),
                     QStringLiteral("Error !@#$%"), MessageIcon::Information};

// Counts how often the settings dialog is shown.
class ShowCounter : public QObject {
public:
    // A filter on the application sees the events of every object in it. The counter can therefore
    // be installed before the dialog exists, which is the case until the first successful lock. It
    // needs a running QApplication.
    ShowCounter() { qApp->installEventFilter(this); }
    // Tests declare the counter after their windows, so it is destroyed first and the hiding of
    // the dialog during teardown is not counted.
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->objectName() == QLatin1String("Properties")) {
            // The comparison adds 0 or 1. Real show and hide events are counted, so a needless
            // hide and show in a row is noticed even though the dialog ends up visible.
            shows += event->type() == QEvent::Show;
            hides += event->type() == QEvent::Hide;
        }
        // False passes the event on to its target. True would swallow it, and the counter would
        // change what it is meant to watch.
        return false;
    }
};

// True only when all 24 bit buttons are in the given state. A half-switched panel fails for either
// value of enabled, so check the disabled state by passing false, not by negating a call with
// true.
bool bitButtonsEnabled(const TesterWindows& windows, bool enabled) {
    for (int n = 1; n <= 24; ++n) {
        if (windows.bitButton(n)->isEnabled() != enabled) {
            return false;
        }
    }
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Each test builds its own TesterWindows, so no lock, message or card call carries over
// from one to the next.
class AddressLockTest : public QObject {
    Q_OBJECT
private slots:
    void startsAsDesigned();
    void controlsAreLaidOutAsDesigned_data();
    void controlsAreLaidOutAsDesigned();
    void emptyAddressPromptsOncePerClockPeriod_data();
    void emptyAddressPromptsOncePerClockPeriod();
    void validAddressLocks();
    void invalidAddressShowsTheRangeMessageOnce_data();
    void invalidAddressShowsTheRangeMessageOnce();
    void failedLockKeepsThePreviousPorts();
    void unlockReturnsToEditing();
    void relockMovesThePortsAndShowsTheDialogAgain();
    void relockWithTheDialogOpenKeepsItShown();
    void resetBeforeAnyLockTouchesNoPortOfThePc();
    void clockShowsDateAndTime();
    void tickDuringAMessageBoxDoesNotRunInsideIt();
    void closingTheWindowClosesTheDialogAndStopsTheTimers();
};

void AddressLockTest::startsAsDesigned() {
    // Taken before the window is built, to have something to compare with afterwards.
    const QFont applicationFont = QApplication::font();
    TesterWindows windows;
    // Message boxes keep the application's font: building the window leaves it as it was.
    QCOMPARE(QApplication::font(), applicationFont);
    QCOMPARE(windows.text1()->font().pointSizeF(), 9.75);
    QVERIFY(windows.text1()->font().bold());
    QCOMPARE(windows.form->windowTitle(), QStringLiteral("Korvix Card Tester (Alpha Version)"));
    QCOMPARE(windows.form->size(), QSize(380, 372));
    QCOMPARE(windows.check1()->text(), QStringLiteral("Lock"));
    QVERIFY(!windows.check1()->isChecked());
    QVERIFY(windows.text1()->isEnabled());
    QCOMPARE(windows.text1()->maxLength(), 3);
    QCOMPARE(windows.text1()->toolTip(), QStringLiteral("Base Address value range: 300 - 31f"));
    QCOMPARE(windows.check1()->toolTip(), QStringLiteral("Click to lock the base address"));
    // Frames 1 to 3 are the output panels and 4 to 6 the input panels, both in the order A, B, C.
    // The remainder gives the letter: Frame5 has (5 - 1) % 3 = 1, so its title is Port B.
    for (int f = 1; f <= 6; ++f) {
        QVERIFY2(windows.frame(f)->isHidden(), qPrintable(QStringLiteral("Frame%1").arg(f)));
        QCOMPARE(windows.frame(f)->title(),
                 QStringLiteral("Port %1").arg(QChar(u'A' + (f - 1) % 3)));
    }
    QVERIFY(windows.command25()->isHidden());
    QVERIFY(!windows.command25()->isEnabled());
    QCOMPARE(windows.command25()->text(), QStringLiteral("Auto Test"));
    QVERIFY(windows.main<QLabel>("Label3")->isVisible());
    QCOMPARE(windows.main<QLabel>("Label1")->text(), QStringLiteral("KORVIX  CARD TESTER"));
    QCOMPARE(windows.main<QLabel>("Label2")->text(), QStringLiteral("Base Address"));
    const auto* label2 = windows.main<QLabel>("Label2");
    // Measured with the label's own font, so a substituted font that is too wide shows up here as
    // a cut-off caption.
    QVERIFY2(label2->fontMetrics().horizontalAdvance(label2->text()) <= label2->width(),
             "the caption fits its designed box");
    QVERIFY(windows.timer("Timer1")->isEnabled());
    QVERIFY(!windows.timer("Timer2")->isEnabled());
    QVERIFY(bitButtonsEnabled(windows, false));
    // The dialog is only created by the first successful lock, so tests have to expect a null
    // pointer until then.
    QVERIFY(windows.dialog() == nullptr);
    QVERIFY(windows.card.calls.empty());
    QVERIFY(windows.messages.shown.isEmpty());
}

// Positions and sizes are in twips and relative to the parent widget, which is why Shape1 and
// Shape16 share a rectangle although they lie in different frames. Neighbouring bits are 600 twips
// apart, so bit 7 stands 7 * 600 = 4200 to the right of bit 0. On port A the numbers rise with the
// bits, on B and C they fall.
void AddressLockTest::controlsAreLaidOutAsDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Label2") << "Label2" << QRect(240, 720, 975, 255);
    QTest::newRow("Text1") << "Text1" << QRect(240, 1080, 1215, 360);
    QTest::newRow("Check1") << "Check1" << QRect(1680, 1080, 855, 375);
    QTest::newRow("Command25") << "Command25" << QRect(240, 5040, 5175, 375);
    QTest::newRow("Label3") << "Label3" << QRect(720, 2520, 4455, 2415);
    QTest::newRow("Frame1") << "Frame1" << QRect(240, 1560, 5175, 975);
    QTest::newRow("Frame2") << "Frame2" << QRect(240, 2760, 5175, 975);
    QTest::newRow("Frame3") << "Frame3" << QRect(240, 3960, 5175, 975);
    QTest::newRow("Frame4") << "Frame4" << QRect(1680, 1680, 2535, 735);
    QTest::newRow("Frame5") << "Frame5" << QRect(1680, 2880, 2535, 735);
    QTest::newRow("Frame6") << "Frame6" << QRect(1680, 4080, 2535, 735);
    QTest::newRow("Text2 in Frame4") << "Text2" << QRect(480, 240, 1575, 375);
    QTest::newRow("Shape1, bit 0 of A") << "Shape1" << QRect(240, 360, 495, 135);
    QTest::newRow("Shape16, bit 0 of B") << "Shape16" << QRect(240, 360, 495, 135);
    QTest::newRow("Shape9, bit 7 of B") << "Shape9" << QRect(240 + 4200, 360, 495, 135);
    QTest::newRow("Shape17, bit 7 of C") << "Shape17" << QRect(240 + 4200, 360, 495, 135);
    QTest::newRow("Command24, bit 0 of C") << "Command24" << QRect(240, 600, 495, 165);
    QTest::newRow("Command8, bit 7 of A") << "Command8" << QRect(240 + 4200, 600, 495, 165);
}

void AddressLockTest::controlsAreLaidOutAsDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    TesterWindows windows;
    // Bit buttons are looked up by the number after the seven letters of Command, so Command24
    // asks for button 24. Command25 is the Auto Test button and is found by its object name like
    // the other widgets.
    const QWidget* widget = name.startsWith(QLatin1String("Command")) && name != "Command25"
                                ? windows.bitButton(name.mid(7).toInt())
                                : windows.form->findChild<QWidget*>(name);
    // findChild() gives null for an unknown name. QVERIFY leaves the test at that point, before
    // the pointer is used.
    QVERIFY(widget);
    QCOMPARE(widget->geometry(),
             toolkit::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

void AddressLockTest::emptyAddressPromptsOncePerClockPeriod_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("toggle click") << false;
}

// The prompt is limited to one per tick of Timer1, whichever way the lock is attempted. Three
// attempts show it: the first prompts, the second stays silent, and the third prompts again after
// a tick.
void AddressLockTest::emptyAddressPromptsOncePerClockPeriod() {
    QFETCH(bool, byEnter);
    TesterWindows windows;
    const auto attempt = [&] { byEnter ? windows.enter() : windows.clickToggle(); };

    attempt();
    // take() also empties the record, so the check after the second attempt sees only new
    // messages.
    QCOMPARE(windows.messages.take(), QList<Message>{kPrompt});
    QVERIFY(!windows.check1()->isChecked());
    // The caption does not go back to the Lock it started with. Once the lock handler has run it
    // reads Locked while the toggle is off and Unlocked while it is on.
    QCOMPARE(windows.check1()->text(), QStringLiteral("Locked"));
    QVERIFY(windows.text1()->isEnabled());
    QVERIFY(windows.dialog() == nullptr);

    attempt();
    QVERIFY2(windows.messages.shown.isEmpty(), "no second prompt before the clock ticks");

    // The tick allows the next prompt. The timer is fired by hand, so the test does not wait for
    // real time to pass.
    windows.timer("Timer1")->fire();
    attempt();
    QCOMPARE(windows.messages.take(), QList<Message>{kPrompt});
}

void AddressLockTest::validAddressLocks() {
    TesterWindows windows;
    ShowCounter counter;
    windows.type(QStringLiteral("300"));
    windows.enter();

    QVERIFY(windows.messages.shown.isEmpty());
    QCOMPARE(windows.form->fields().BaseAddress, 0x300);
    // The three ports are consecutive registers from the base up; the control register follows at
    // 0x303.
    QCOMPARE(windows.form->fields().PortA, 0x300);
    QCOMPARE(windows.form->fields().PortB, 0x301);
    QCOMPARE(windows.form->fields().PortC, 0x302);
    QVERIFY(windows.check1()->isChecked());
    QCOMPARE(windows.check1()->text(), QStringLiteral("Unlocked"));
    QVERIFY(!windows.text1()->isEnabled());
    QVERIFY(bitButtonsEnabled(windows, true));
    // Being enabled and being visible are separate: the lock enables the button, and the dialog's
    // OK shows it.
    QVERIFY(windows.command25()->isEnabled());
    QVERIFY2(windows.command25()->isHidden(), "shown only once the directions are confirmed");
    QVERIFY(windows.dialog() && windows.dialog()->isVisible());
    QCOMPARE(windows.dialog()->windowTitle(), QStringLiteral("Korvix Card Setting"));
    // The behaviour hides and shows it once per run of the lock handler (forms_tests); the
    // window is shown once, where it ends up, and never hidden on the way.
    QCOMPARE(counter.shows, 1);
    QCOMPARE(counter.hides, 0);
    QVERIFY2(windows.card.writes().empty(), "locking alone writes nothing");
}

void AddressLockTest::invalidAddressShowsTheRangeMessageOnce_data() {
    QTest::addColumn<QString>("address");
    // Each row breaks one rule: a first character other than 3, a second other than 0 or 1, a
    // third that is no hexadecimal digit, or fewer than three characters. In the last row the
    // blank takes the first place and is not trimmed away.
    for (const char* address : {"400", "320", "2FF", "3A0", "30G", "30.", "31", "1F", " 31"}) {
        QTest::newRow(address) << QString::fromLatin1(address);
    }
}

void AddressLockTest::invalidAddressShowsTheRangeMessageOnce() {
    QFETCH(QString, address);
    TesterWindows windows;
    windows.type(address);
    windows.enter();

    QCOMPARE(windows.messages.take(), QList<Message>{kRange});
    // The refused text is removed, so the user starts again from an empty box.
    QVERIFY(windows.text1()->text().isEmpty());
    QVERIFY(windows.text1()->isEnabled());
    QVERIFY(!windows.check1()->isChecked());
    QCOMPARE(windows.check1()->text(), QStringLiteral("Locked"));
    // The error flag is down again once the message has been shown, so it cannot spoil the next
    // attempt.
    QCOMPARE(windows.form->fields().AddressError, 0);
    QVERIFY(windows.dialog() == nullptr);
    QVERIFY(bitButtonsEnabled(windows, false));
}

// A refused address must not reach the port fields. They still hold the base of the last good
// lock, 0x31C, with C two above it at 0x31E.
void AddressLockTest::failedLockKeepsThePreviousPorts() {
    TesterWindows windows;
    windows.lock(QStringLiteral("31C"));
    windows.clickToggle(); // unlock
    windows.lock(QStringLiteral("3G0"));
    QCOMPARE(windows.messages.take(), QList<Message>{kRange});
    QCOMPARE(windows.form->fields().BaseAddress, 0x31C);
    QCOMPARE(windows.form->fields().PortA, 0x31C);
    QCOMPARE(windows.form->fields().PortC, 0x31E);
}

void AddressLockTest::unlockReturnsToEditing() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.clickToggle();
    QVERIFY(!windows.check1()->isChecked());
    QCOMPARE(windows.check1()->text(), QStringLiteral("Locked"));
    QVERIFY(windows.text1()->isEnabled());
    // The address stays in the box for editing; only a refused one is emptied.
    QCOMPARE(windows.text1()->text(), QStringLiteral("300"));
    QVERIFY(bitButtonsEnabled(windows, false));
    QVERIFY(!windows.command25()->isEnabled());
    QVERIFY2(windows.messages.shown.isEmpty(), "the box is not empty, so no prompt");
}

void AddressLockTest::relockMovesThePortsAndShowsTheDialogAgain() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    // Makes A and C outputs and B an input, which gives the panels a state that differs from the
    // start and can be recognised after the second lock.
    windows.confirm(false, true, false);
    windows.clickToggle();
    // Created after the first lock and OK, so it counts the second lock alone.
    ShowCounter counter;
    // The lower-case digit is accepted and gives the same value as 31A.
    windows.lock(QStringLiteral("31a"));
    QCOMPARE(windows.form->fields().PortA, 0x31A);
    QCOMPARE(windows.form->fields().PortB, 0x31B);
    QCOMPARE(windows.form->fields().PortC, 0x31C);
    QVERIFY(windows.dialog()->isVisible());
    QCOMPARE(counter.shows, 1);
    QCOMPARE(counter.hides, 0);
    // Frame1 is A's output panel, Frame2 and Frame5 are B's output and input panels. Moving the
    // ports does not touch them.
    QVERIFY2(!windows.frame(1)->isHidden() && windows.frame(2)->isHidden() &&
                 !windows.frame(5)->isHidden(),
             "the panels keep their visibility until the next OK");
}

// Locking again while the dialog is still open leaves it shown as it is, on top: it is
// neither hidden nor shown again.
void AddressLockTest::relockWithTheDialogOpenKeepsItShown() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.clickToggle(); // unlock; the dialog stays open
    QVERIFY(windows.dialog()->isVisible());
    ShowCounter counter;
    windows.lock(QStringLiteral("301"));
    QCOMPARE(windows.form->fields().PortA, 0x301);
    QVERIFY(windows.dialog()->isVisible());
    QCOMPARE(counter.shows, 0);
    QCOMPARE(counter.hides, 0);
}

void AddressLockTest::resetBeforeAnyLockTouchesNoPortOfThePc() {
    TesterWindows windows;
    windows.clickToggle(); // unlock with an empty box: runs the reset tick on ports 0
    // Throws away the prompt for the empty address, which is not the subject here.
    windows.messages.take();
    QVERIFY2(windows.card.calls.empty(), "port 0 is the PC's DMA controller");
    // The input box shows 0 although no port was read.
    QCOMPARE(windows.main<QLineEdit>("Text2")->text(), QStringLiteral("0"));
}

void AddressLockTest::clockShowsDateAndTime() {
    TesterWindows windows;
    windows.timer("Timer1")->fire();
    const QString shown = windows.main<QLabel>("Label4")->text();
    const QLocale locale = QLocale::system();
    // Only the date and the separator are compared. The time after them changes between the tick
    // and the check, so it is left out.
    QVERIFY2(shown.startsWith(locale.toString(QDate::currentDate(), QLocale::ShortFormat) +
                              QStringLiteral(" --- ")),
             qPrintable(shown));
    QVERIFY2(windows.main<QLabel>("Label4")->width() >=
                 windows.main<QLabel>("Label4")->fontMetrics().horizontalAdvance(shown),
             "the label sizes itself");
}

void AddressLockTest::tickDuringAMessageBoxDoesNotRunInsideIt() {
    TesterWindows windows;
    int ticksInside = 0;
    // This runs while the message box is open. It fires the clock from there and compares the
    // label before and after, since a handler that ran would have written to it.
    windows.messages.whileOpen = [&] {
        const QString before = windows.main<QLabel>("Label4")->text();
        windows.timer("Timer1")->fire();
        ticksInside += windows.main<QLabel>("Label4")->text() != before;
    };
    windows.enter();
    QCOMPARE(windows.messages.shown.size(), 1);
    QCOMPARE(ticksInside, 0);
    // The prompt still counts as shown. A tick that ran inside the box would have allowed another
    // one.
    QCOMPARE(windows.form->fields().PromptShown, -1);
}

// Closing the main window ends the program: the dialog goes with it, the timers stop, and
// the card keeps what it was last given.
void AddressLockTest::closingTheWindowClosesTheDialogAndStopsTheTimers() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.confirm(false, false, false);
    windows.clickToggle();
    windows.lock(QStringLiteral("300")); // the dialog open again
    // Starts the Auto Test, so Timer2 is really running when the window closes. Without this the
    // check that it has stopped would prove nothing.
    QTest::mouseClick(windows.command25(), Qt::LeftButton);
    windows.timer("Timer2")->fire();
    QVERIFY(windows.dialog()->isVisible());
    // Cleared just before closing, so any write made on the way out would be seen.
    windows.card.clear();
    QVERIFY(windows.form->close());
    QVERIFY(!windows.form->isVisible());
    QVERIFY(!windows.dialog()->isVisible());
    QVERIFY(!windows.timer("Timer1")->isEnabled());
    QVERIFY(!windows.timer("Timer2")->isEnabled());
    QVERIFY(windows.card.calls.empty());
}

// Supplies main() with the QApplication that the widgets and ShowCounter depend on.
QTEST_MAIN(AddressLockTest)
#include "address_lock_test.moc"
