// The Input Monitor's window, driven with real clicks: alone on the simulated card's
// square wave, and opened from the main window, following its directions while the
// technician flips an output bit and watches the input answer through a loopback cable.
#include "driver/serialized_driver.h"
#include "monitor_window/input_monitor_window.h"
#include "session/input_monitor_launcher.h"
#include "simulated_card/simulated_card.h"
#include "support/session_windows.h"
#include "support/tester_windows.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using testing_support::SessionWindows;

// The first test measures against real time and so accepts a range of edge counts; the second
// waits for an event and needs no count.
class InputMonitorWindowTest : public QObject {
    Q_OBJECT
private slots:
    void recordsTheSquareWaveAndExportsIt();
    void followsTheMainWindowAndSeesAnOutputAnswered();
};

void InputMonitorWindowTest::recordsTheSquareWaveAndExportsIt() {
    simulated::SimulatedCard card;
    driver::SerializedDriver serialized(card);
    card.setSquareWave(0, 20'000); // A0, 10 ms a half
    // The three null members leave the window on its own, with a driver and a base address but no
    // main window to follow.
    InputMonitorWindow window({&serialized, 0x300, nullptr, nullptr, nullptr});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvix Input Monitor"));
    QCOMPARE(window.periodUs(), 1000); // the default
    auto* startPause = window.findChild<QPushButton*>(QStringLiteral("StartPause"));
    QTest::mouseClick(startPause, Qt::LeftButton);
    QVERIFY(window.sampling());
    QCOMPARE(startPause->text(), QStringLiteral("Pause"));
    // A change every 10 ms makes about 25 edges in 250 ms. The range accepted below allows for
    // waits that run short or long.
    QTest::qWait(250);
    QTest::mouseClick(startPause, Qt::LeftButton);
    QVERIFY(!window.sampling());
    // Taken after the pause, so the recording no longer grows and the status text and the export
    // can be compared with this one count.
    const auto s = window.recording().snapshot();
    QVERIFY2(s.edges.size() >= 20 && s.edges.size() <= 27,
             qPrintable(QString::number(s.edges.size())));
    // Only A0 carries the wave, so its own count must equal the total; an edge on another line
    // would make the two differ.
    QCOMPARE(s.edgeCounts[0], s.edges.size());
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("Status"))
                ->text()
                .contains(QStringLiteral("%1 edges").arg(s.edges.size())));

    QWidget* view = window.findChild<QWidget*>(QStringLiteral("TimingView"));
    // The cursor label follows the mouse over the timing view, and it may take a turn of the event
    // loop, hence the waiting check.
    QTest::mouseMove(view, QPoint(view->width() / 2, 10));
    QTRY_VERIFY(
        window.findChild<QLabel*>(QStringLiteral("Cursor"))->text().contains(QLatin1String("A0=")));

    QTemporaryDir dir;
    QString error;
    QVERIFY2(window.exportVcd(dir.filePath(QStringLiteral("a.vcd")), &error), qPrintable(error));
    QVERIFY2(window.exportCsv(dir.filePath(QStringLiteral("a.csv")), &error), qPrintable(error));
    QFile vcd(dir.filePath(QStringLiteral("a.vcd")));
    QVERIFY(vcd.open(QIODevice::ReadOnly));
    const QByteArray text = vcd.readAll();
    QVERIFY(text.contains("$var wire 1 ! A0 $end"));
    // The mark ! stands for A0 in the export. One line gives the level at the start and each edge
    // adds another, so 25 edges make 26 lines.
    QCOMPARE(text.count("\n0!\n") + text.count("\n1!\n"), qsizetype(s.edges.size()) + 1);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Clear")), Qt::LeftButton);
    QVERIFY(window.recording().snapshot().edges.empty());
}

void InputMonitorWindowTest::followsTheMainWindowAndSeesAnOutputAnswered() {
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    // The plug joins port A to port B, so a bit written to A can be read back on B.
    windows.session.simulatedCard().setPlug(*card::Plug::parse("A-B"));
    // Port A has to be the output and B an input, or the cable would have nothing to carry from
    // one to the other.
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, true, true);
    InputMonitorLauncher launcher(windows.session, windows.form);
    windows.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&windows.form));
    QTest::keyClick(&windows.form, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    InputMonitorWindow* window = launcher.window();
    QVERIFY2(window, "Ctrl+Shift+M opens the Input Monitor");
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("StartPause")),
                      Qt::LeftButton);
    QVERIFY(window->sampling());
    // Gives the monitor time to sample B0 while it is still low. An edge is a change between
    // samples, so a line that was high from the first sample would show none.
    QTest::qWait(30);
    // Bit 0 of port A lit in the main window: B0, joined to it by the cable, rises.
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    const auto b0Rose = [window] {
        const auto edges = window->recording().snapshot().edges;
        return std::any_of(edges.begin(), edges.end(),
                           [](const monitor::Edge& e) { return e.line == 8 && e.level; });
    };
    QTRY_VERIFY(b0Rose());
    // Pausing ends the sampling before the card is examined and the windows are destroyed.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("StartPause")),
                      Qt::LeftButton);
    // The monitor wrote nothing: the card is as the main window programmed it.
    QCOMPARE(windows.session.simulatedCard().controlRegister(), 0x8B);
}

QTEST_MAIN(InputMonitorWindowTest)
#include "input_monitor_window_test.moc"
