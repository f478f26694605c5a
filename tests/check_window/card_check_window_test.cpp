// The Card Check's window, driven with real clicks: on its own on the simulated card, and
// opened from the main window, which it stops, keeps off the card and restores.
#include "check_window/card_check_window.h"
#include "session/card_check_launcher.h"
#include "simulated_card/simulated_card.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "support/recording_driver.h"
#include "support/session_windows.h"
#include "support/tester_windows.h"
#include "toolkit/gated_timer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using testing_support::RecordingDriver;
using testing_support::SessionWindows;

namespace {

using Fault = simulated::SimulatedCard::Fault;
using Kind = simulated::SimulatedCard::FaultKind;

// Drives the Card Check window through its widgets, found by object name, while a simulated card
// answers behind a driver that records each call. A test starts a run by click or key, lets the
// event loop carry it to its end, then compares what the window shows, what `record()` holds and
// what reached the card. Some tests open the window through `CardCheckLauncher` from the main
// window, to see that the main window is stopped, disabled and restored around a run. Card and
// recorder are handed over by pointer or reference, so they are declared before the window and
// outlive it.
CardCheckWindow::Setup onCard(simulated::SimulatedCard& card, card::PortDriver& driver) {
    CardCheckWindow::Setup setup;
    setup.driver = &driver;
    setup.driverName = [] { return std::string("simulated"); };
    // Ignores the plug asked for and fits the default one, which is enough for tests that leave
    // the wiring as it is.
    setup.plugIn = [&card](const card::Plug&) {
        card.setPlug(*card::Plug::parse(card::kDefaultPlug));
    };
    return setup;
}

// The name is the widget's object name and has to match exactly; a wrong name or a wrong type
// gives null.
template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

QString text(QWidget& w, const char* name) {
    return child<QLabel>(w, name)->text();
}

// The window on the simulated card with the usual plug fitted, and what reached the card.
struct OnCard {
    // The plug is fitted here, so `setup()` needs no `plugIn` step, and a test can fit another
    // plug before it starts a run.
    OnCard() { card.setPlug(*card::Plug::parse(card::kDefaultPlug)); }
    // The setup points into this object, so the bench has to outlive the window made from it.
    CardCheckWindow::Setup setup() {
        CardCheckWindow::Setup s;
        s.driver = &recorder;
        s.driverName = [] { return std::string("simulated"); };
        return s;
    }
    simulated::SimulatedCard card;
    // Stands after `card`, which it points to, so the card is constructed first and destroyed
    // last.
    RecordingDriver recorder{&card};
};

// 0x9B is the 8255 control word that makes all ports inputs. It has to be the last call of all,
// since any later write could drive a pin again. An empty record is ruled out first because
// `back()` needs an element.
bool endsAllInput(const RecordingDriver& recorder, std::int16_t control) {
    return !recorder.calls.empty() && recorder.calls.back() == testing_support::out(control, 0x9B);
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in `_data` supplies the rows for
// the slot it is named after. Each test builds its own window and card, so none relies on another
// having run.
class CardCheckWindowTest : public QObject {
    Q_OBJECT
private slots:
    void findsAFaultAndSavesTheReport();
    void openedFromTheMainWindowStopsItAndRestoresTheCard();
    void openedFromTheMainWindowLeavesAPlugFittedThere();
    void aRefusedCardIsNotTested();
    void aScannersReturnInSerialStartsAndSerialIsReadyAgain();
    void returnStartsFromAnywhereInTheWindow();
    void stopAndEscapeEndTheRunAllInput_data();
    void stopAndEscapeEndTheRunAllInput();
    void aSerialScannedDuringARunIsTheNextCardsAndNeverStopsIt_data();
    void aSerialScannedDuringARunIsTheNextCardsAndNeverStopsIt();
    void closingMidRunLeavesEveryPortAnInput();
    void theBaseTypedIsTheBaseChecked();
    void theVerdictIsTheLargestThingAndTheFailingPinsAreInWords();
    void thePinMapSaysEachResultInASymbolWithALegend();
    void theProgressBarOnlyGoesUp();
    void aWrongPlugIsOfferedTheOneFound();
    void thePlugCanBeTakenAsFound();
    void everyRunIsFiledInTheFolderNeverOverwriting();
    void aRunThatCannotBeFiledSaysSoInABox();
    void fitsAnEightHundredBySixHundredScreen();
    void opensBesideTheMainWindowNeverOverIt();
};

void CardCheckWindowTest::findsAFaultAndSavesTheReport() {
    simulated::SimulatedCard card;
    // Pins count through the ports in eights, A from 0, B from 8 and C from 16, so B3 is 8 + 3 =
    // 11.
    card.setFaults({Fault{Kind::StuckLow, 11}}); // B3
    RecordingDriver recorder(&card);
    CardCheckWindow window(onCard(card, recorder));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvix Card Check"));
    child<QLineEdit>(window, "Serial")->setText(QStringLiteral("K-0042"));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    // The click only begins the run. The event loop does the rest, which is why the next line
    // waits instead of checking once.
    QVERIFY(window.running());
    QTRY_VERIFY(!window.running());
    QCOMPARE(child<QLabel>(window, "Verdict")->text(), QStringLiteral("FAIL"));
    QCOMPARE(child<QProgressBar>(window, "Progress")->value(), 100);
    auto* table = child<QTableWidget>(window, "Results");
    // The plug joins A to B, so B3 held low pulls A3 down with it and both pins are reported. The
    // row is the pin's number, and column 1 holds its result.
    QCOMPARE(table->item(3, 1)->text(), QStringLiteral("stuck-low"));  // A3
    QCOMPARE(table->item(11, 1)->text(), QStringLiteral("stuck-low")); // B3
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("pass"));
    QVERIFY(child<QLabel>(window, "PinB3")->palette().color(QPalette::Window) !=
            child<QLabel>(window, "PinA0")->palette().color(QPalette::Window));
    // The control register sits at base + 3, here 0x303, and the run's last act is to turn every
    // port back to input.
    QCOMPARE(recorder.calls.back(), testing_support::out(0x303, 0x9B));
    QCOMPARE(window.record().serial, std::string("K-0042"));

    QTemporaryDir dir;
    QString error;
    // The file's suffix picks the format: .html and .pdf are written, while .txt below is refused.
    QVERIFY2(window.saveReport(dir.filePath(QStringLiteral("r.html")), &error), qPrintable(error));
    QVERIFY2(window.saveReport(dir.filePath(QStringLiteral("r.pdf")), &error), qPrintable(error));
    QFile pdf(dir.filePath(QStringLiteral("r.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(!window.saveReport(dir.filePath(QStringLiteral("r.txt")), &error));
    // Whole or not at all: what is not a regular file is refused, an earlier report kept.
    const QString fifo = dir.filePath(QStringLiteral("f.html"));
    // Opening a FIFO for writing can block until someone reads it, so the save has to turn it down
    // by its type.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!window.saveReport(fifo, &error));
    QVERIFY2(error.contains(QLatin1String("it is a FIFO")), qPrintable(error));
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/r.html"));
    QVERIFY(!window.saveReport(missing, &error));
    QCOMPARE(error, QStringLiteral("cannot write %1: No such file or directory").arg(missing));
    // The first read moved the position past the header, so it goes back to the start before
    // reading it again.
    QVERIFY(pdf.seek(0) && pdf.read(5) == "%PDF-");
}

void CardCheckWindowTest::openedFromTheMainWindowStopsItAndRestoresTheCard() {
    // Names a library that does not exist and allows the simulated card alone, so no real card is
    // needed.
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    RecordingDriver recorder(&windows.session.driver());
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, true, true);
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton); // bit 0 of port A lit: byte 1
    auto* timer2 = windows.form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"));
    auto* autoTest = windows.form.findChild<QPushButton*>(QStringLiteral("Command25"));
    QTest::mouseClick(autoTest, Qt::LeftButton);
    // Establishes that the Auto Test is really going; without this, finding the timer stopped
    // later would prove nothing.
    QVERIFY(timer2->isEnabled());

    CardCheckLauncher launcher(windows.session, windows.form);
    // A shortcut reaches only the active window, so the key must wait until the main window is
    // active.
    windows.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&windows.form));
    QTest::keyClick(&windows.form, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    CardCheckWindow* window = launcher.window();
    QVERIFY2(window, "Ctrl+Shift+K opens the Card Check");
    QTRY_VERIFY(window->isVisible());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Start")), Qt::LeftButton);
    // Checked straight after the click, with no waiting: the timer has to be stopped before the
    // run gets going, or both would write to the card.
    QVERIFY2(!timer2->isEnabled(), "the Auto Test is stopped first");
    QCOMPARE(autoTest->text(), QStringLiteral("Auto Test"));
    QVERIFY2(!windows.form.isEnabled(), "the main window keeps off the card while it runs");
    QTRY_VERIFY(!window->running());
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Verdict"))->text(), QStringLiteral("PASS"));
    QVERIFY(windows.form.isEnabled());
    // The card is given the main window's state again: its control word, then port A's LEDs
    // (dark after the Auto Test's reset).
    QCOMPARE(windows.session.simulatedCard().controlRegister(), 0x8B);
    QCOMPARE(windows.session.simulatedCard().latch(0), 0);
    // The LEDs on the form and the card's latch have to agree after the restore, so both are
    // compared with 0.
    QCOMPARE(testing_support::shownByte(windows.form, 0), 0);
    // The simulated card had no plug: the check put its own in for the run, and out again.
    QVERIFY(windows.session.simulatedCard().plug().empty());
}

void CardCheckWindowTest::openedFromTheMainWindowLeavesAPlugFittedThere() {
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    // Fitted before the Card Check opens. A plug already there is left alone, unlike the empty
    // socket in the test before, which the check fills for the run and empties again.
    windows.session.simulatedCard().setPlug(*card::Plug::parse("A-C"));
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, true, true);
    CardCheckLauncher launcher(windows.session, windows.form);
    launcher.open();
    CardCheckWindow* window = launcher.window();
    QTRY_VERIFY(window->isVisible());
    QTest::mouseClick(child<QPushButton>(*window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window->running());
    QCOMPARE(text(*window, "Verdict"), QStringLiteral("NOT TESTED"));
    QVERIFY(text(*window, "Failing")
                .contains(QLatin1String("the plug fitted joins A-C, not A-B,CL-CH as chosen")));
    // Still the same plug after the run: the mismatch is reported and not cured by swapping plugs.
    QCOMPARE(windows.session.simulatedCard().plug().text(), std::string("A-C"));
}

void CardCheckWindowTest::aRefusedCardIsNotTested() {
    // Has no card behind it and is there only to show that no call is made.
    RecordingDriver recorder;
    CardCheckWindow::Setup setup;
    setup.driver = &recorder;
    // The holder's name is another program's words: markup in it is shown as written, on
    // the label and in its tooltip alike, never drawn as a green PASS.
    const QString holder = QStringLiteral("<b><font color=green size=7>PASS</font></b>");
    // A refusal from `prepare` ends the attempt before the card is touched, and its reason becomes
    // the text under the verdict.
    setup.prepare = [&holder] {
        return card::Refusal::because("The card is in use by " + holder.toStdString() +
                                      " (process 7).");
    };
    CardCheckWindow window(std::move(setup));
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Start")), Qt::LeftButton);
    // Compared without waiting, because a refused start is settled within the click itself.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Verdict"))->text(),
             QStringLiteral("NOT TESTED"));
    QVERIFY(text(window, "Failing").contains(QLatin1String("process 7")));
    QVERIFY(text(window, "Failing").contains(holder));
    const QString tip = child<QLabel>(window, "Failing")->toolTip();
    QTextDocument shown; // as a tooltip draws it
    // Qt draws a tooltip as rich text when it looks like markup, and this follows the same choice.
    // A tip holding the raw tags would be drawn without them, as a bare PASS, and then differ from
    // the label, which shows the tags as written.
    if (Qt::mightBeRichText(tip)) {
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    QCOMPARE(shown.toPlainText(), text(window, "Failing"));
    QVERIFY2(recorder.calls.empty(), "nothing touched");
    // Not tested is never shown as passed: every wired pin says so.
    QCOMPARE(window.record().result.pins[0].outcome, check::Outcome::NotTested);
    QCOMPARE(child<QTableWidget>(window, "Results")->item(0, 1)->text(),
             QStringLiteral("not-tested"));
}

void CardCheckWindowTest::aScannersReturnInSerialStartsAndSerialIsReadyAgain() {
    OnCard bench;
    CardCheckWindow window(bench.setup());
    window.show();
    // Keyboard focus exists only in an active window; without the wait `focusWidget()` could be
    // null.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* serial = child<QLineEdit>(window, "Serial");
    // The serial box has the focus from the start, so a scanner can be used with no click first.
    QCOMPARE(QApplication::focusWidget(), serial);
    QTest::keyClicks(serial, QStringLiteral("K-0042"));
    QTest::keyClick(serial, Qt::Key_Return);
    QVERIFY(window.running());
    QTRY_VERIFY(!window.running());
    QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
    QCOMPARE(window.record().serial, std::string("K-0042"));
    // Emptied when the run ends, so that the next serial does not join on to the last one.
    QVERIFY(serial->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), serial);
    // The next card's serial goes in; the verdict stays until the next start.
    QTest::keyClicks(serial, QStringLiteral("K-0043"));
    QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
    // The keypad's Enter is a different key code from Return, and it has to start a run as well.
    QTest::keyClick(serial, Qt::Key_Enter);
    QVERIFY(window.running());
    // The old verdict goes at once, so a PASS from the card before cannot be taken for the one now
    // being checked.
    QVERIFY(text(window, "Verdict").isEmpty());
    QTRY_VERIFY(!window.running());
    QCOMPARE(window.record().serial, std::string("K-0043"));
}

void CardCheckWindowTest::returnStartsFromAnywhereInTheWindow() {
    // These take Return in different ways: a line edit, spin boxes and a button. On SaveReport it
    // has to start a check and not press the button.
    for (const char* name : {"Operator", "Base", "Settle", "Repeat", "SaveReport"}) {
        OnCard bench;
        CardCheckWindow window(bench.setup());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Enabled by hand before it gets the focus, since a disabled widget takes neither focus
        // nor keys.
        QWidget* where = child<QWidget>(window, name);
        where->setEnabled(true);
        where->setFocus();
        QTest::keyClick(where, Qt::Key_Return);
        QVERIFY2(window.running(), name);
        QTRY_VERIFY(!window.running());
    }
}

void CardCheckWindowTest::stopAndEscapeEndTheRunAllInput_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stop") << false;
    QTest::newRow("Escape") << true;
}

void CardCheckWindowTest::stopAndEscapeEndTheRunAllInput() {
    QFETCH(bool, escape);
    OnCard bench;
    CardCheckWindow window(bench.setup());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    child<QSpinBox>(window, "Settle")->setValue(20000); // slow enough to stop midway
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    // Past the probe, which found the plug chosen.
    QTRY_VERIFY(window.record().result.plugFound.has_value());
    // Guards the test itself: if the run had already ended, stopping it would show nothing.
    QVERIFY(window.running());
    if (escape) {
        QTest::keyClick(&window, Qt::Key_Escape);
    } else {
        QTest::mouseClick(child<QPushButton>(window, "Stop"), Qt::LeftButton);
    }
    // No waiting here: the run has to be over by the time the click or key returns, with the ports
    // already inputs.
    QVERIFY(!window.running());
    QVERIFY(endsAllInput(bench.recorder, 0x303));
    // The recorder shows what was sent; the card's own register shows that it took effect.
    QCOMPARE(bench.card.controlRegister(), 0x9B);
    QCOMPARE(text(window, "Verdict"), QStringLiteral("NOT TESTED"));
    QVERIFY(text(window, "Failing").contains(QLatin1String("stopped by the operator")));
    // A stopped run keeps no partial results: even pins already measured are reported as not
    // tested.
    for (const auto& pin : window.record().result.pins) {
        QCOMPARE(pin.outcome, check::Outcome::NotTested);
    }
    QVERIFY2(!child<QPushButton>(window, "UseFoundPlug")->isVisible(),
             "the plug found is the one chosen: nothing to offer");
}

// Three ways to end the run, because the scanned serial has to survive each of them. An empty
// string means the run is left to finish.
void CardCheckWindowTest::aSerialScannedDuringARunIsTheNextCardsAndNeverStopsIt_data() {
    QTest::addColumn<QString>("how"); // how the run is ended after the scan, if at all
    QTest::newRow("left to finish") << QString();
    QTest::newRow("Stop clicked") << QStringLiteral("Stop");
    QTest::newRow("Escape") << QStringLiteral("Escape");
}

// A scanner types the next card's serial, spaces and all, and Return, while a check runs:
// every key goes where the focus is, as a scanner's do.
void CardCheckWindowTest::aSerialScannedDuringARunIsTheNextCardsAndNeverStopsIt() {
    QFETCH(QString, how);
    OnCard bench;
    CardCheckWindow window(bench.setup());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    child<QSpinBox>(window, "Settle")->setValue(20000); // slow enough to scan during
    auto* serial = child<QLineEdit>(window, "Serial");
    auto* stop = child<QPushButton>(window, "Stop");
    QTest::keyClicks(serial, QStringLiteral("K 0042"));
    QTest::keyClick(serial, Qt::Key_Return);
    QVERIFY(window.running());
    // The serial is copied into the record when the run starts, which frees the box for the next
    // card.
    QCOMPARE(window.record().serial, std::string("K 0042"));
    QTRY_VERIFY(window.record().result.plugFound.has_value()); // past the probe
    QVERIFY(window.running());
    const QString next = QStringLiteral("K 0043 REV B");
    // Keys go to whatever holds the focus, so if it had moved to Stop, the first space in the
    // serial would press that button and end the run.
    for (const QChar c : next) {
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QVERIFY2(window.running(), "a key of the serial stopped the run");
    }
    // A scanner's closing key must not start, stop or queue anything during a run. Of these three
    // keys only the space leaves a mark, as the trailing blank in the text compared below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY2(window.running(), "Return, Enter or a space stopped the run");
    // The serial checked is in the record; the box took the next card's.
    QCOMPARE(QApplication::focusWidget(), serial);
    QCOMPARE(serial->text(), next + QLatin1Char(' '));
    QCOMPARE(window.record().serial, std::string("K 0042"));
    QVERIFY(!stop->hasFocus());
    // With this policy neither Tab nor a click can give Stop the focus, so no key typed into the
    // window can press it.
    QCOMPARE(stop->focusPolicy(), Qt::NoFocus);

    if (how.isEmpty()) {
        // The long settle time makes this run slow, so it gets 20 seconds instead of the usual 5.
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), 20000);
        QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
    } else {
        if (how == QLatin1String("Stop")) {
            QTest::mouseClick(stop, Qt::LeftButton);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QVERIFY(!window.running());
        QCOMPARE(text(window, "Verdict"), QStringLiteral("NOT TESTED"));
        QVERIFY(text(window, "Failing").contains(QLatin1String("stopped by the operator")));
    }
    QVERIFY(endsAllInput(bench.recorder, 0x303));
    // The record still names the card that was checked, not the one scanned while it ran.
    QCOMPARE(window.record().serial, std::string("K 0042"));
    // What was scanned during the run waits in Serial, with the focus, for the next card.
    QCOMPARE(serial->text(), next + QLatin1Char(' '));
    QCOMPARE(QApplication::focusWidget(), serial);
    serial->backspace(); // the stray space
    // Back to no settling time, so that the second run ends within the usual wait.
    child<QSpinBox>(window, "Settle")->setValue(0);
    QTest::keyClick(serial, Qt::Key_Return);
    QVERIFY(window.running());
    // The waiting text becomes the next record's serial with nothing retyped, less the stray
    // space.
    QCOMPARE(window.record().serial, next.toStdString());
    QTRY_VERIFY(!window.running());
    QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
    QVERIFY(serial->text().isEmpty());
}

void CardCheckWindowTest::closingMidRunLeavesEveryPortAnInput() {
    OnCard bench;
    CardCheckWindow window(bench.setup());
    int finished = 0;
    // Counts the signal, because closing must report the end of the run exactly once, neither
    // skipping it nor repeating it.
    connect(&window, &CardCheckWindow::checkFinished, [&finished] { ++finished; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    child<QSpinBox>(window, "Settle")->setValue(20000);
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    // More than 30 calls have gone to the card by then, so the window closes in the middle of the
    // run's port traffic.
    QTRY_VERIFY(bench.recorder.calls.size() > 30);
    // Closing is neither refused nor put off during a run. The run has to be ended and the ports
    // made inputs before `close()` returns.
    QVERIFY(window.close());
    QVERIFY(!window.running());
    QCOMPARE(finished, 1);
    QVERIFY(endsAllInput(bench.recorder, 0x303));
    QCOMPARE(window.record().result.verdict, check::Verdict::NotTested);
    // The reason tells this apart from a run ended with Stop or Escape, which says that the
    // operator stopped it.
    QCOMPARE(window.record().result.reason, std::string("the window was closed"));
}

void CardCheckWindowTest::theBaseTypedIsTheBaseChecked() {
    OnCard bench;
    // The card is moved away from the usual base, so a check that ignored the box would not find
    // it there.
    bench.card.setBase(0x31A);
    CardCheckWindow window(bench.setup());
    window.show();
    auto* base = child<QLineEdit>(window, "Base");
    // Selected first so that the typing replaces the old base instead of adding to it.
    base->selectAll();
    // Read as hexadecimal, in lower case as well: "31a" is 0x31A.
    QTest::keyClicks(base, QStringLiteral("31a"));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
    QCOMPARE(window.record().base, std::int16_t(0x31A));
    for (const auto& call : bench.recorder.calls) {
        // Four addresses belong to a base: the three ports and then the control register, here
        // 0x31A to 0x31D. A call anywhere else would reach some other device.
        QVERIFY2(call.port >= 0x31A && call.port <= 0x31D, "only the base typed");
    }
    // Typed wrong, it is refused and nothing is touched.
    bench.recorder.clear();
    // 320 is one past the top of the range, 31F, so it tests the limit itself.
    base->selectAll();
    QTest::keyClicks(base, QStringLiteral("320"));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QVERIFY(!window.running());
    QVERIFY(bench.recorder.calls.empty());
    QVERIFY(text(window, "Status").contains(QLatin1String("300 to 31F")));
}

void CardCheckWindowTest::theVerdictIsTheLargestThingAndTheFailingPinsAreInWords() {
    OnCard bench;
    // Pin 11 is B3; 17 and 18 are C1 and C2, counted from C0 at 16.
    bench.card.setFaults({Fault{Kind::StuckLow, 11}, Fault{Kind::Short, 17, 18}});
    CardCheckWindow window(bench.setup());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    auto* verdict = child<QLabel>(window, "Verdict");
    QCOMPARE(verdict->text(), QStringLiteral("FAIL"));
    for (QWidget* other : window.findChildren<QWidget*>()) {
        if (other != verdict && other->isVisible()) {
            // The verdict has to be more than twice the size of any other visible text: beside one
            // of 40 pixels, a label of 20 would already fail.
            QVERIFY2(QFontInfo(other->font()).pixelSize() * 2 <
                         QFontInfo(verdict->font()).pixelSize(),
                     qPrintable(other->objectName()));
        }
    }
    QCOMPARE(verdict->palette().color(QPalette::Window), QColor(192, 0, 0));
    const QString failing = text(window, "Failing");
    QVERIFY2(failing.contains(QLatin1String("A3, B3: stuck low")), qPrintable(failing));
    // The plug joins C1 to C5 and C2 to C6, so a short between C1 and C2 makes one net of all
    // four, and they are reported as one group.
    QVERIFY2(failing.contains(QLatin1String("C1, C2, C5, C6: shorted together")),
             qPrintable(failing));
    // Only failing pins are listed; a healthy one such as A0 must not appear.
    QVERIFY(!failing.contains(QLatin1String("A0")));
}

void CardCheckWindowTest::thePinMapSaysEachResultInASymbolWithALegend() {
    OnCard bench;
    bench.card.setFault(Fault{Kind::StuckLow, 11});
    CardCheckWindow window(bench.setup());
    window.show();
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    // Each pin's label carries its name and, on a second line, a symbol, so the result can be read
    // without telling colours apart.
    QCOMPARE(text(window, "PinB3"), QStringLiteral("B3\nL"));
    QCOMPARE(text(window, "PinA0"), QStringLiteral("A0\n\u2713"));
    const QString legend = text(window, "Legend");
    for (const char* entry :
         {"\u2713 pass", "H stuck-high", "L stuck-low", "S short", "X crossed", "M marginal",
          "I intermittent", "D dead-port", "K latch-not-cleared", "? not-tested", "- unused"}) {
        // The entries hold a character outside ASCII, so they are decoded as UTF-8 before the
        // search.
        QVERIFY2(legend.contains(QString::fromUtf8(entry)), entry);
    }
    // The legend has room for a word or two per symbol; the tooltip says in plain words what each
    // means.
    QVERIFY(child<QLabel>(window, "Legend")->toolTip().contains(QLatin1String("stays low")));
}

void CardCheckWindowTest::theProgressBarOnlyGoesUp() {
    OnCard bench;
    bench.card.setFaults({Fault{Kind::Short, 1, 2}});
    CardCheckWindow window(bench.setup());
    window.show();
    auto* progress = child<QProgressBar>(window, "Progress");
    QList<int> values;
    // Connected before the start, so that the very first change is caught.
    connect(progress, &QProgressBar::valueChanged, [&values](int v) { values << v; });
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    // Without enough values the loop below would pass while comparing next to nothing.
    QVERIFY(values.size() > 10);
    // The first comparison is the third value against the second, so the step from the first value
    // to the second is left free.
    for (int i = 2; i < values.size(); ++i) { // 0 at the start, then up only
        QVERIFY2(values[i] >= values[i - 1], qPrintable(QString::number(i)));
    }
    QCOMPARE(values.last(), 100);
}

void CardCheckWindowTest::aWrongPlugIsOfferedTheOneFound() {
    OnCard bench;
    bench.card.setPlug(*card::Plug::parse("A-C"));
    CardCheckWindow window(bench.setup());
    window.show();
    // Chosen on purpose to disagree with the plug fitted, so the probe finds A-C where A-B is
    // expected.
    child<QComboBox>(window, "Wiring")->setCurrentText(QStringLiteral("A-B"));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    QCOMPARE(text(window, "Verdict"), QStringLiteral("NOT TESTED"));
    QVERIFY(text(window, "Failing")
                .contains(QLatin1String("the plug fitted joins A-C, not A-B as chosen")));
    auto* use = child<QPushButton>(window, "UseFoundPlug");
    // The offer is there only when the plug found differs from the one chosen; a run stopped with
    // the right plug fitted does not show it.
    QVERIFY(use->isVisible());
    QCOMPARE(use->text(), QStringLiteral("Use the plug found: A-C"));
    QTest::mouseClick(use, Qt::LeftButton);
    // Taking the offer writes the plug found into the choice and removes the button, since nothing
    // differs any more.
    QCOMPARE(child<QComboBox>(window, "Wiring")->currentText(), QStringLiteral("A-C"));
    QVERIFY(!use->isVisible());
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    // Same card and same plug as before: only the choice changed, and the run now passes.
    QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
}

void CardCheckWindowTest::thePlugCanBeTakenAsFound() {
    OnCard bench;
    bench.card.setPlug(*card::Plug::parse("B-C"));
    CardCheckWindow window(bench.setup());
    window.show();
    // With "auto" there is no plug to compare against, so whatever the probe finds is used for the
    // check.
    child<QComboBox>(window, "Wiring")->setCurrentText(QStringLiteral("auto"));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    QCOMPARE(text(window, "Verdict"), QStringLiteral("PASS"));
    // The record names the plug found and not the word "auto", so the report says what was really
    // tested.
    QCOMPARE(window.record().wiring, std::vector<std::string>{"B-C"});
    // Marks that the wiring came from the probe and not from the operator's choice.
    QVERIFY(window.record().result.plugFromProbe);
}

void CardCheckWindowTest::everyRunIsFiledInTheFolderNeverOverwriting() {
    QTemporaryDir dir;
    OnCard bench;
    CardCheckWindow::Setup setup = bench.setup();
    setup.reportFolder = dir.path();
    CardCheckWindow window(std::move(setup));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Two runs with one serial can fall within the same second and then be due the same name, so
    // the second must be filed beside the first and not over it.
    for (int run = 0; run < 2; ++run) {
        QTest::keyClicks(child<QLineEdit>(window, "Serial"), QStringLiteral("SN 7/a"));
        QTest::keyClick(child<QLineEdit>(window, "Serial"), Qt::Key_Return);
        QTRY_VERIFY(!window.running());
    }
    // With no card there the run cannot be tested, yet it has to be filed all the same, as
    // not-tested.
    bench.card.setFault(Fault{Kind::NoCard});
    QTest::keyClicks(child<QLineEdit>(window, "Serial"), QStringLiteral("SN 8"));
    QTest::keyClick(child<QLineEdit>(window, "Serial"), Qt::Key_Return);
    QTRY_VERIFY(!window.running());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Three runs with a PDF and a JSON each make six; a file written over would leave fewer.
    QCOMPARE(files.size(), 6);
    const QString name = window.reportName();
    // Anchored at both ends, so it also shows that this run needed no number added: no other run
    // has its serial.
    QVERIFY2(QRegularExpression(QStringLiteral("^SN_8_\\d{4}-\\d\\d-\\d\\d_\\d{6}_not-tested$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    QVERIFY(files.contains(name + QStringLiteral(".json")));
    QVERIFY(files.contains(name + QStringLiteral(".pdf")));
    int passes = 0;
    for (const QString& file : files) {
        if (file.endsWith(QLatin1String(".json"))) {
            QFile json(dir.filePath(file));
            QVERIFY(json.open(QIODevice::ReadOnly));
            const QJsonObject o = QJsonDocument::fromJson(json.readAll()).object();
            // The JSON keeps the serial as typed, "SN 7/a", while the file name has the space and
            // the slash replaced, so the one is matched to the other here.
            QVERIFY2(file.startsWith(o.value(QStringLiteral("serial")).toString() ==
                                             QStringLiteral("SN 7/a")
                                         ? QStringLiteral("SN_7_a_")
                                         : QStringLiteral("SN_8_")),
                     qPrintable(file));
            QVERIFY(file.contains(o.value(QStringLiteral("verdict")).toString()));
            // The comparison adds 1 for a pass and 0 otherwise.
            passes += o.value(QStringLiteral("verdict")).toString() == QStringLiteral("pass");
        } else {
            QFile pdf(dir.filePath(file));
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            QVERIFY(pdf.read(5) == "%PDF-");
        }
    }
    QCOMPARE(passes, 2); // the same serial twice, within a second or not: two records
    QVERIFY(text(window, "Status").contains(name));
    // All of it on show, the name it was filed under too.
    auto* status = child<QLabel>(window, "Status");
    // Compares the height the wrapped text needs at this width with the height the label has; if
    // it needs more, the end of the text is cut off.
    QVERIFY2(status->heightForWidth(status->width()) <= status->height(),
             qPrintable(status->text()));
}

void CardCheckWindowTest::aRunThatCannotBeFiledSaysSoInABox() {
    QTemporaryDir dir;
    OnCard bench;
    CardCheckWindow::Setup setup = bench.setup();
    // The temporary folder exists but this one inside it does not, so the filing fails whatever
    // the user's rights.
    setup.reportFolder = dir.filePath(QStringLiteral("no-such-folder"));
    CardCheckWindow window(std::move(setup));
    window.show();
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    QTRY_VERIFY(!window.running());
    QVERIFY(text(window, "Status").contains(QLatin1String("could not be filed")));
    // The test gets here with the box still open, so the box must not hold up the run's end by
    // waiting for an answer.
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("FilingFailed"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    // Names the folder, so the operator can see which setting to put right.
    QVERIFY(box->text().contains(QLatin1String("no-such-folder")));
    box->accept();
}

// At 800x600, and at 1600x1200 at 200 % (the same logical size, which the test's second
// run checks with QT_SCALE_FACTOR=2), with room for a window manager's frame.
void CardCheckWindowTest::fitsAnEightHundredBySixHundredScreen() {
    OnCard bench;
    CardCheckWindow window(bench.setup());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The smallest size the layout accepts. The limits leave 10 pixels of an 800x600 screen's
    // width and 60 of its height for the window manager.
    const QSize least = window.minimumSizeHint();
    QVERIFY2(least.width() <= 790 && least.height() <= 540,
             qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    window.resize(least);
    // Lets the pending resize and layout events run, so the positions read next belong to the new
    // size.
    QTest::qWait(0);
    for (const char* name : {"SaveReport", "Start", "Stop", "Verdict", "Results"}) {
        QWidget* w = child<QWidget>(window, name);
        // A widget's own position is relative to its parent, so it is mapped to the window before
        // the two are compared.
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        QVERIFY2(window.rect().contains(inWindow), name);
    }
}

// On a 1024x768 screen (the test's second run names it), opened from the main window with
// the simulated card's window open too: beside the main window, not over it.
void CardCheckWindowTest::opensBesideTheMainWindowNeverOverIt() {
    if (QGuiApplication::primaryScreen()->size() != QSize(1024, 768)) {
        QSKIP("run on a 1024x768 screen by its own test");
    }
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    // The simulated card's window takes up room on the screen too, so it has to be showing before
    // the Card Check picks its place.
    QTRY_VERIFY(windows.session.simulatedCardPanel() &&
                windows.session.simulatedCardPanel()->isVisible());
    CardCheckLauncher launcher(windows.session, windows.form);
    launcher.open();
    QWidget& window = *launcher.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The frame geometry counts the title bar and borders, which could overlap even where the
    // contents do not.
    QVERIFY2(!window.frameGeometry().intersects(windows.form.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())));
}

// Supplies `main` with a `QApplication`, which widgets need. The include below it brings in the
// meta-object code, because the `Q_OBJECT` class is defined in this source file and not in a
// header.
QTEST_MAIN(CardCheckWindowTest)
#include "card_check_window_test.moc"
