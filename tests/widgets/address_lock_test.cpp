// The main window's address entry and lock, driven through its real widgets.
#include "support/bench.h"

#include "platform/toolkit/design.h"
#include "platform/toolkit/gated_timer.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using testing_support::Bench;
using testing_support::in;
using testing_support::out;
using toolkit::Message;
using toolkit::MessageIcon;

namespace {

// Drives the address box and its lock toggle as a user would and reads the outcome from the form's
// fields, its widgets, the recorded messages and the recorded card calls. Each test builds its own
// Bench, so no lock, prompt or dialog carries over. An attempt by Enter or by the toggle ends in
// one of three ways: an empty box brings the prompt, a bad address the range message, and a good
// one sets the ports, enables the bit buttons and shows the settings dialog. Clock ticks are fired
// by hand, since a tick is what lets the prompt appear again.
const Message kPrompt{QStringLiteral("Insert the address base!"), QStringLiteral("Error !@#$%"),
                      MessageIcon::Information};
// The carriage return is kept as it is, because the recorder holds the message as posted, before
// it is made into text for a box.
const Message kRange{QStringLiteral("Port out of range !@#$%\rRange: 300 - 31F"),
                     QStringLiteral("Error !@#$%"), MessageIcon::Information};

// Counts how often the settings dialog is shown.
class ShowCounter : public QObject {
public:
    // A filter on the application sees the events of every widget, so the counter can be set up
    // before the dialog exists, as it must be to count the first show.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->objectName() == QLatin1String("Properties")) {
            // The comparison adds 1 on a match and 0 otherwise.
            shows += event->type() == QEvent::Show;
            hides += event->type() == QEvent::Hide;
        }
        // Lets the event go on to its receiver; returning true would swallow it and change what is
        // being tested.
        return false;
    }
};

// True only if all 24 buttons are in the given state. Asking for false therefore means that each
// one is disabled, which is more than not all being enabled.
bool bitButtonsEnabled(const Bench& bench, bool enabled) {
    for (int n = 1; n <= 24; ++n) {
        if (bench.bitButton(n)->isEnabled() != enabled) {
            return false;
        }
    }
    return true;
}

} // namespace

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
    void resetBeforeAnyLockTouchesNoPortOfThePc();
    void clockShowsDateAndTime();
    void tickDuringAMessageBoxDoesNotRunInsideIt();
};

void AddressLockTest::startsAsDesigned() {
    Bench bench;
    QCOMPARE(bench.form->windowTitle(), QStringLiteral("Korvix Card Tester (Alpha Version)"));
    QCOMPARE(bench.form->size(), QSize(380, 372));
    QCOMPARE(bench.check1()->text(), QStringLiteral("Lock"));
    QVERIFY(!bench.check1()->isChecked());
    QVERIFY(bench.text1()->isEnabled());
    QCOMPARE(bench.text1()->maxLength(), 3);
    QCOMPARE(bench.text1()->toolTip(), QStringLiteral("Base Address value range: 300 - 31f"));
    QCOMPARE(bench.check1()->toolTip(), QStringLiteral("Click to lock the base address"));
    for (int f = 1; f <= 6; ++f) {
        QVERIFY2(bench.frame(f)->isHidden(), qPrintable(QStringLiteral("Frame%1").arg(f)));
        // Six frames share three letters: (f - 1) % 3 runs 0, 1, 2, 0, 1, 2, so Frame1 and Frame4
        // are both Port A.
        QCOMPARE(bench.frame(f)->title(), QStringLiteral("Port %1").arg(QChar(u'A' + (f - 1) % 3)));
    }
    QVERIFY(bench.command25()->isHidden());
    QVERIFY(!bench.command25()->isEnabled());
    QCOMPARE(bench.command25()->text(), QStringLiteral("Auto Test"));
    QVERIFY(bench.main<QLabel>("Label3")->isVisible());
    QCOMPARE(bench.main<QLabel>("Label1")->text(), QStringLiteral("KORVIX  CARD TESTER"));
    QCOMPARE(bench.main<QLabel>("Label2")->text(), QStringLiteral("Base Address"));
    const auto* label2 = bench.main<QLabel>("Label2");
    // Measured with the font really in use, because a substitute for the designed one may be wider
    // and cut the caption off.
    QVERIFY2(label2->fontMetrics().horizontalAdvance(label2->text()) <= label2->width(),
             "the caption fits its designed box");
    QVERIFY(bench.timer("Timer1")->isEnabled());
    QVERIFY(!bench.timer("Timer2")->isEnabled());
    QVERIFY(bitButtonsEnabled(bench, false));
    // The dialog is made on demand, so before the first lock there is none at all, not merely a
    // hidden one.
    QVERIFY(bench.dialog() == nullptr);
    QVERIFY(bench.card.calls.empty());
    QVERIFY(bench.messages.shown.isEmpty());
}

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
    // From here on the rectangles are relative to the frame that holds the control, which is why
    // bit 0 of A and of B have the same one.
    QTest::newRow("Text2 in Frame4") << "Text2" << QRect(480, 240, 1575, 375);
    QTest::newRow("Shape1, bit 0 of A") << "Shape1" << QRect(240, 360, 495, 135);
    // The numbering does not run the same way for each port: Shape1 is bit 0 of A, but for B bit 0
    // is Shape16 and bit 7 is Shape9. A bit can't be worked out from the number by one rule for
    // all.
    QTest::newRow("Shape16, bit 0 of B") << "Shape16" << QRect(240, 360, 495, 135);
    QTest::newRow("Shape9, bit 7 of B") << "Shape9" << QRect(240 + 4200, 360, 495, 135);
    QTest::newRow("Shape17, bit 7 of C") << "Shape17" << QRect(240 + 4200, 360, 495, 135);
    QTest::newRow("Command24, bit 0 of C") << "Command24" << QRect(240, 600, 495, 165);
    QTest::newRow("Command8, bit 7 of A") << "Command8" << QRect(240 + 4200, 600, 495, 165);
}

void AddressLockTest::controlsAreLaidOutAsDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    Bench bench;
    // Commands 1 to 24 are the bit buttons, found by number: dropping the seven letters of
    // "Command" from "Command24" leaves 24. Command25 is no bit button and is looked up by name
    // like the rest.
    const QWidget* widget = name.startsWith(QLatin1String("Command")) && name != "Command25"
                                ? bench.bitButton(name.mid(7).toInt())
                                : bench.form->findChild<QWidget*>(name);
    QVERIFY(widget);
    // Both sides end in pixels through the toolkit's own conversion, so this checks the designed
    // numbers and not how twips are rounded.
    QCOMPARE(widget->geometry(),
             toolkit::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

void AddressLockTest::emptyAddressPromptsOncePerClockPeriod_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("toggle click") << false;
}

void AddressLockTest::emptyAddressPromptsOncePerClockPeriod() {
    QFETCH(bool, byEnter);
    Bench bench;
    const auto attempt = [&] { byEnter ? bench.enter() : bench.clickToggle(); };

    attempt();
    QCOMPARE(bench.messages.take(), QList<Message>{kPrompt});
    QVERIFY(!bench.check1()->isChecked());
    // The caption is no guide to the state: it starts as "Lock", reads "Locked" after a refused
    // attempt or an unlock, and "Unlocked" while the address is locked. Use isChecked() to tell.
    QCOMPARE(bench.check1()->text(), QStringLiteral("Locked"));
    QVERIFY(bench.text1()->isEnabled());
    QVERIFY(bench.dialog() == nullptr);

    // The box is still empty, but the prompt has been given in this clock period. The earlier
    // take() emptied the record, so anything in it now would come from this second attempt.
    attempt();
    QVERIFY2(bench.messages.shown.isEmpty(), "no second prompt before the clock ticks");

    // Fired directly to stand for the next clock period without waiting for it. The tick makes the
    // prompt due again.
    bench.timer("Timer1")->fire();
    attempt();
    QCOMPARE(bench.messages.take(), QList<Message>{kPrompt});
}

void AddressLockTest::validAddressLocks() {
    Bench bench;
    ShowCounter counter;
    bench.type(QStringLiteral("300"));
    bench.enter();

    QVERIFY(bench.messages.shown.isEmpty());
    QCOMPARE(bench.form->fields().BaseAddress, 0x300);
    // The three ports follow one another from the base: base, base + 1 and base + 2.
    QCOMPARE(bench.form->fields().PortA, 0x300);
    QCOMPARE(bench.form->fields().PortB, 0x301);
    QCOMPARE(bench.form->fields().PortC, 0x302);
    QVERIFY(bench.check1()->isChecked());
    QCOMPARE(bench.check1()->text(), QStringLiteral("Unlocked"));
    QVERIFY(!bench.text1()->isEnabled());
    QVERIFY(bitButtonsEnabled(bench, true));
    QVERIFY(bench.command25()->isEnabled());
    // Enabled and shown are separate here: the lock enables the button, yet it stays hidden until
    // the dialog is confirmed.
    QVERIFY2(bench.command25()->isHidden(), "shown only once the directions are confirmed");
    QVERIFY(bench.dialog() && bench.dialog()->isVisible());
    QCOMPARE(bench.dialog()->windowTitle(), QStringLiteral("Korvix Card Setting"));
    QCOMPARE(counter.shows, 2); // once per run of the lock handler
    QVERIFY2(bench.card.writes().empty(), "locking alone writes nothing");
}

void AddressLockTest::invalidAddressShowsTheRangeMessageOnce_data() {
    QTest::addColumn<QString>("address");
    // 320 is the first value past 31F and 2FF the last before 300. The others fail by form: a
    // character that is no hex digit, too few digits, or a leading space that makes up the three
    // characters.
    for (const char* address : {"400", "320", "2FF", "3A0", "30G", "30.", "31", "1F", " 31"}) {
        QTest::newRow(address) << QString::fromLatin1(address);
    }
}

void AddressLockTest::invalidAddressShowsTheRangeMessageOnce() {
    QFETCH(QString, address);
    Bench bench;
    bench.type(address);
    bench.enter();

    // The exact list matters, since the refusal also empties the box: the prompt for an empty
    // address must not follow the range message.
    QCOMPARE(bench.messages.take(), QList<Message>{kRange});
    QVERIFY(bench.text1()->text().isEmpty());
    QVERIFY(bench.text1()->isEnabled());
    QVERIFY(!bench.check1()->isChecked());
    QCOMPARE(bench.check1()->text(), QStringLiteral("Locked"));
    QCOMPARE(bench.form->fields().AddressError, 0);
    QVERIFY(bench.dialog() == nullptr);
    QVERIFY(bitButtonsEnabled(bench, false));
}

void AddressLockTest::failedLockKeepsThePreviousPorts() {
    Bench bench;
    bench.lock(QStringLiteral("31C"));
    bench.clickToggle(); // unlock
    // The bad character sits in the middle, behind a valid first digit. The fields must keep 31C
    // and the ports derived from it, so nothing may be stored before the whole address has passed.
    bench.lock(QStringLiteral("3G0"));
    // Nothing was taken from the record before, so this also shows that the good lock and the
    // unlock gave no message.
    QCOMPARE(bench.messages.take(), QList<Message>{kRange});
    QCOMPARE(bench.form->fields().BaseAddress, 0x31C);
    QCOMPARE(bench.form->fields().PortA, 0x31C);
    QCOMPARE(bench.form->fields().PortC, 0x31E);
}

void AddressLockTest::unlockReturnsToEditing() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    bench.clickToggle();
    QVERIFY(!bench.check1()->isChecked());
    QCOMPARE(bench.check1()->text(), QStringLiteral("Locked"));
    QVERIFY(bench.text1()->isEnabled());
    // Unlocking keeps the typed address, so it can be corrected or locked again without typing it
    // anew.
    QCOMPARE(bench.text1()->text(), QStringLiteral("300"));
    QVERIFY(bitButtonsEnabled(bench, false));
    QVERIFY(!bench.command25()->isEnabled());
    QVERIFY2(bench.messages.shown.isEmpty(), "the box is not empty, so no prompt");
}

void AddressLockTest::relockMovesThePortsAndShowsTheDialogAgain() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    // Leaves Frame1 and Frame5 on show and Frame2 hidden, the arrangement that the last check
    // expects to find untouched.
    bench.confirm(false, true, false);
    bench.clickToggle();
    // Created after the first lock, so the two shows counted below belong to the second one alone.
    ShowCounter counter;
    // Lower case hex digits are accepted too: 31a gives 0x31A.
    bench.lock(QStringLiteral("31a"));
    QCOMPARE(bench.form->fields().PortA, 0x31A);
    QCOMPARE(bench.form->fields().PortB, 0x31B);
    QCOMPARE(bench.form->fields().PortC, 0x31C);
    QVERIFY(bench.dialog()->isVisible());
    QCOMPARE(counter.shows, 2);
    QVERIFY2(!bench.frame(1)->isHidden() && bench.frame(2)->isHidden() &&
                 !bench.frame(5)->isHidden(),
             "the panels keep their visibility until the next OK");
}

void AddressLockTest::resetBeforeAnyLockTouchesNoPortOfThePc() {
    Bench bench;
    bench.clickToggle(); // unlock with an empty box: runs the reset tick on ports 0
    // Discards whatever the empty box brought up, as messages are not the point here.
    bench.messages.take();
    QVERIFY2(bench.card.calls.empty(), "port 0 is the PC's DMA controller");
    // Shows that the reset did run and put its value in the panel, so the empty call list is not
    // just the result of nothing having happened.
    QCOMPARE(bench.main<QLineEdit>("Text2")->text(), QStringLiteral("0"));
}

void AddressLockTest::clockShowsDateAndTime() {
    Bench bench;
    bench.timer("Timer1")->fire();
    const QString shown = bench.main<QLabel>("Label4")->text();
    const QLocale locale = QLocale::system();
    // Only the date and the separator are compared, because the time moves on between the tick and
    // the check.
    QVERIFY2(shown.startsWith(locale.toString(QDate::currentDate(), QLocale::ShortFormat) +
                              QStringLiteral(" --- ")),
             qPrintable(shown));
    QVERIFY2(bench.main<QLabel>("Label4")->width() >=
                 bench.main<QLabel>("Label4")->fontMetrics().horizontalAdvance(shown),
             "the label sizes itself");
}

void AddressLockTest::tickDuringAMessageBoxDoesNotRunInsideIt() {
    Bench bench;
    int ticksInside = 0;
    bench.messages.whileOpen = [&] {
        const QString before = bench.main<QLabel>("Label4")->text();
        // Fired from inside the hook, while the box counts as open. The gate must hold the tick
        // back, so the clock text has to be the same before and after.
        bench.timer("Timer1")->fire();
        ticksInside += bench.main<QLabel>("Label4")->text() != before;
    };
    bench.enter();
    QCOMPARE(bench.messages.shown.size(), 1);
    QCOMPARE(ticksInside, 0);
    // -1 marks the prompt as given. It has to outlast the box, or a second attempt in the same
    // clock period would prompt again.
    QCOMPARE(bench.form->fields().PromptShown, -1);
}

QTEST_MAIN(AddressLockTest)
#include "address_lock_test.moc"
