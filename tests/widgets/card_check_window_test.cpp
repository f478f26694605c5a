// The Card Check's window, driven with real clicks: on its own on the simulated card, and
// opened from the main window, which it stops, keeps off the card and restores.
#include "check_window/card_check_window.h"
#include "session/card_check_launcher.h"
#include "simulated_card/simulated_card.h"
#include "support/recording_driver.h"
#include "support/session_windows.h"
#include "support/tester_windows.h"
#include "toolkit/gated_timer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using testing_support::RecordingDriver;
using testing_support::SessionWindows;

namespace {

using Fault = simulated::SimulatedCard::Fault;
using Kind = simulated::SimulatedCard::FaultKind;

// The setup refers to the card and the driver without owning them, so both must outlive the
// window. The test that uses it declares the window last, which destroys it first.
CardCheckWindow::Setup onCard(simulated::SimulatedCard& card, card::PortDriver& driver) {
    CardCheckWindow::Setup setup;
    setup.driver = &driver;
    setup.driverName = [] { return std::string("simulated"); };
    // The plug asked for is ignored and the default one is fitted at once, in place of a
    // technician's hands.
    setup.plugIn = [&card](const card::Plug&) {
        card.setPlug(*card::Plug::parse(card::kDefaultPlug));
    };
    return setup;
}

template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class CardCheckWindowTest : public QObject {
    Q_OBJECT
private slots:
    void findsAFaultAndSavesTheReport();
    void openedFromTheMainWindowStopsItAndRestoresTheCard();
    void aRefusedCardIsNotTested();
};

void CardCheckWindowTest::findsAFaultAndSavesTheReport() {
    simulated::SimulatedCard card;
    // Pins are numbered eight to a port, so B3 is 8 + 3 = 11. The same number is the pin's row in
    // the results table.
    card.setFaults({Fault{Kind::StuckLow, 11}}); // B3
    // The recorder stands between the window and the card: it passes the calls on and keeps a copy
    // of each.
    RecordingDriver recorder(&card);
    CardCheckWindow window(onCard(card, recorder));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvix Card Check"));
    child<QLineEdit>(window, "Serial")->setText(QStringLiteral("K-0042"));
    QTest::mouseClick(child<QPushButton>(window, "Start"), Qt::LeftButton);
    // The click only starts the run, which goes on in the event loop. QTRY_VERIFY keeps that loop
    // turning until the run ends or the macro's time limit passes.
    QVERIFY(window.running());
    QTRY_VERIFY(!window.running());
    QCOMPARE(child<QLabel>(window, "Verdict")->text(), QStringLiteral("FAIL"));
    QCOMPARE(child<QProgressBar>(window, "Progress")->value(), 100);
    auto* table = child<QTableWidget>(window, "Results");
    // Only B3 was given the fault, yet A3 is expected to fail with it, because the plug joins the
    // two pins and the low level shows on both.
    QCOMPARE(table->item(3, 1)->text(), QStringLiteral("stuck-low"));  // A3
    QCOMPARE(table->item(11, 1)->text(), QStringLiteral("stuck-low")); // B3
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("pass"));
    QVERIFY(child<QLabel>(window, "PinB3")->palette().color(QPalette::Window) !=
            child<QLabel>(window, "PinA0")->palette().color(QPalette::Window));
    // The run ends by making all three ports inputs: 128 for the mode set, 16 for A, 2 for B and 9
    // for C make 155, or 0x9B.
    QCOMPARE(recorder.calls.back(), testing_support::out(0x303, 0x9B));
    QCOMPARE(window.record().serial, std::string("K-0042"));

    QTemporaryDir dir;
    QString error;
    // The suffix of the file name chooses the format, so the same call gives HTML or PDF, and a
    // suffix such as .txt is refused.
    QVERIFY2(window.saveReport(dir.filePath(QStringLiteral("r.html")), &error), qPrintable(error));
    QVERIFY2(window.saveReport(dir.filePath(QStringLiteral("r.pdf")), &error), qPrintable(error));
    QFile pdf(dir.filePath(QStringLiteral("r.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(!window.saveReport(dir.filePath(QStringLiteral("r.txt")), &error));
    // Whole or not at all: what is not a regular file is refused, an earlier report kept.
    const QString fifo = dir.filePath(QStringLiteral("f.html"));
    // Opening a FIFO for writing normally blocks until something reads from it, so the refusal has
    // to come before such an open or the test would hang here.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!window.saveReport(fifo, &error));
    QVERIFY2(error.contains(QLatin1String("it is a FIFO")), qPrintable(error));
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/r.html"));
    QVERIFY(!window.saveReport(missing, &error));
    QCOMPARE(error, QStringLiteral("cannot write %1: No such file or directory").arg(missing));
    // The first read moved past the signature, hence the seek back to the start before it is
    // compared again.
    QVERIFY(pdf.seek(0) && pdf.read(5) == "%PDF-");
}

void CardCheckWindowTest::openedFromTheMainWindowStopsItAndRestoresTheCard() {
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    RecordingDriver recorder(&windows.session.driver());
    // Port A is an output, B and C are inputs. That is the word 128 + 2 + 9 = 139, or 0x8B, which
    // the card must hold again at the end.
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, true, true);
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton); // bit 0 of port A lit: byte 1
    auto* timer2 = windows.form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"));
    auto* autoTest = windows.form.findChild<QPushButton*>(QStringLiteral("Command25"));
    QTest::mouseClick(autoTest, Qt::LeftButton);
    // The Auto Test must be seen running first, or finding it stopped later would prove nothing.
    QVERIFY(timer2->isEnabled());

    CardCheckLauncher launcher(windows.session, windows.form);
    windows.form.activateWindow();
    // A shortcut answers only in an active window, so the key is sent after this wait.
    QVERIFY(QTest::qWaitForWindowActive(&windows.form));
    QTest::keyClick(&windows.form, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    CardCheckWindow* window = launcher.window();
    QVERIFY2(window, "Ctrl+Shift+K opens the Card Check");
    QTRY_VERIFY(window->isVisible());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Start")), Qt::LeftButton);
    // These checks come before the wait for the end of the run, because the main window is enabled
    // again once the run is over.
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
    QCOMPARE(testing_support::shownByte(windows.form, 0), 0);
}

void CardCheckWindowTest::aRefusedCardIsNotTested() {
    RecordingDriver recorder;
    CardCheckWindow::Setup setup;
    // Only the driver and the refusal are set: the window has to give up before it needs a driver
    // name or a plug.
    setup.driver = &recorder;
    setup.prepare = [] {
        return card::Refusal::because("The card is in use by korvix-card-tester (process 7).");
    };
    CardCheckWindow window(std::move(setup));
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Start")), Qt::LeftButton);
    // No wait is needed, because the refusal is handled within the click itself.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Verdict"))->text(),
             QStringLiteral("NOT TESTED"));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("Status"))
                ->text()
                .contains(QLatin1String("process 7")));
    QVERIFY2(recorder.calls.empty(), "nothing touched");
}

QTEST_MAIN(CardCheckWindowTest)
#include "card_check_window_test.moc"
