// The Input Monitor's window, driven with real clicks and keys: alone on the simulated
// card with time the test lets run (support/fake_time.h), so every count is exact; and
// opened from the main window, following its base and directions while the technician
// flips an output bit and watches the input answer through a loopback cable.
#include "driver/serialized_driver.h"
#include "monitor_window/input_monitor_window.h"
#include "monitor_window/timing_view.h"
#include "session/input_monitor_launcher.h"
#include "simulated_card/simulated_card.h"
#include "support/fake_time.h"
#include "support/recording_driver.h"
#include "support/session_windows.h"
#include "support/tester_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using testing_support::GatedTime;
using testing_support::SessionWindows;

namespace {

// The window alone on a simulated card, on time the test lets run.
struct Alone {
    explicit Alone(card::PortDriver* driver = nullptr)
        : serialized(driver ? *driver : static_cast<card::PortDriver&>(card))
        , window([this] {
            card.setClock([this] { return time.now(); });
            InputMonitorWindow::Setup setup;
            setup.driver = &serialized;
            setup.timing = time.timing();
            return setup;
        }()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    template <typename T = QWidget> T* find(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // Lets the sampler run that much longer and waits until it has taken every sample.
    bool run(std::chrono::microseconds by) {
        time.letRun(by);
        const std::int64_t until = time.allowedSinceEpoch().count() - startedUs;
        return QTest::qWaitFor([&] {
            window.refresh();
            return window.totals().knownUs >= until || !window.sampling();
        });
    }
    void start() {
        startedUs = time.allowedSinceEpoch().count() -
                    (window.recording().begun() ? window.recording().endUs() : 0);
        click("StartPause");
    }

    GatedTime time;
    simulated::SimulatedCard card;
    driver::SerializedDriver serialized;
    InputMonitorWindow window;
    std::int64_t startedUs = 0;
};

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What of the window is cut: a widget not wholly inside it, or a text longer than the
// widget that shows it, measured with the widget's own font.
QString cutShort(const QWidget& window) {
    QStringList problems;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&window)) {
            continue;
        }
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (at.isEmpty() || !window.rect().contains(at)) {
            problems << name + QStringLiteral(" at ") + text(at);
        }
        const QFontMetrics metrics(w->font());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const int m = label->margin();
            const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect needs = metrics.boundingRect(room, flags, label->text());
            if (needs.width() > room.width() || needs.height() > room.height()) {
                problems << QStringLiteral("\"%1\" needs %2x%3 in %4's %5x%6")
                                .arg(label->text())
                                .arg(needs.width())
                                .arg(needs.height())
                                .arg(name)
                                .arg(room.width())
                                .arg(room.height());
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            // The style's hint is the text and the button's own padding around it.
            if (button->width() < button->sizeHint().width() ||
                metrics.horizontalAdvance(button->text()) >= button->width()) {
                problems << QStringLiteral("%1 %2 wide for \"%3\"")
                                .arg(name)
                                .arg(button->width())
                                .arg(button->text());
            }
        } else if (const auto* box = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < box->count(); ++i) {
                if (metrics.horizontalAdvance(box->itemText(i)) >= box->width() ||
                    box->width() < box->sizeHint().width()) {
                    problems << QStringLiteral("%1 %2 wide for \"%3\"")
                                    .arg(name)
                                    .arg(box->width())
                                    .arg(box->itemText(i));
                }
            }
        } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
            if (spin->width() < spin->sizeHint().width()) {
                problems << QStringLiteral("%1 %2 wide").arg(name).arg(spin->width());
            }
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            if (metrics.horizontalAdvance(edit->placeholderText()) >= edit->width()) {
                problems << QStringLiteral("%1 %2 wide for \"%3\"")
                                .arg(name)
                                .arg(edit->width())
                                .arg(edit->placeholderText());
            }
        }
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace

class InputMonitorWindowTest : public QObject {
    Q_OBJECT
private slots:
    void recordsTheSquareWaveAndExportsIt();
    void samplesAtTheChosenPeriod();
    void aNewPeriodKeepsWhatWasRecorded();
    void cursorsMeasureTheWave();
    void atItsLeastSizeNothingIsCut_data();
    void atItsLeastSizeNothingIsCut();
    void atTheSizeItAsksForTheReadoutShowsEveryLine();
    void aNarrowViewWritesATimeOnItsAxisAtEverySpan();
    void zoomKeepsTheCentreAndPanningWorks();
    void aSingleTriggerCapturesOneSpan();
    void closingStopsSampling_data();
    void closingStopsSampling();
    void aRefusedCardIsNotSampled();
    void followsTheMainWindowAndSeesAnOutputAnswered();
    void followsTheBaseLockedNow();
};

void InputMonitorWindowTest::recordsTheSquareWaveAndExportsIt() {
    Alone alone;
    alone.card.setSquareWave(0, 20'000); // A0, 10 ms a half
    QCOMPARE(alone.window.windowTitle(), QStringLiteral("Korvix Input Monitor"));
    QCOMPARE(alone.window.periodUs(), 1000); // the default
    alone.start();
    QVERIFY(alone.window.sampling());
    QCOMPARE(alone.find<QPushButton>("StartPause")->text(), QStringLiteral("Pause"));
    QVERIFY(alone.run(250ms));
    alone.click("StartPause");
    QVERIFY(!alone.window.sampling());
    const monitor::Recording& r = alone.window.recording();
    QCOMPARE(r.edges(), std::uint64_t(25)); // at 10, 20, ... 250 ms
    QCOMPARE(r.edges(0), r.edges());
    QCOMPARE(alone.window.totals().samples, std::uint64_t(251));
    QVERIFY(alone.find<QLabel>("Status")->text().contains(QStringLiteral("25 edges")));

    QWidget* view = alone.find("TimingView");
    QTest::mouseMove(view, QPoint(view->width() / 2, 40));
    QTRY_VERIFY(alone.find<QLabel>("Cursor")->text().contains(QLatin1String("A0=")));

    auto* timing = alone.window.findChild<TimingView*>();
    timing->renameLine(0, QStringLiteral("clock in"));
    QTemporaryDir dir;
    QString error;
    QVERIFY2(alone.window.exportVcd(dir.filePath(QStringLiteral("a.vcd")), &error),
             qPrintable(error));
    QVERIFY2(alone.window.exportCsv(dir.filePath(QStringLiteral("a.csv")), &error),
             qPrintable(error));
    QFile vcd(dir.filePath(QStringLiteral("a.vcd")));
    QVERIFY(vcd.open(QIODevice::ReadOnly));
    const QByteArray text = vcd.readAll();
    QVERIFY2(text.contains("$var wire 1 ! clock_in $end"), "a line's name goes into the VCD");
    QCOMPARE(text.count("\n0!\n") + text.count("\n1!\n"), qsizetype(r.edges()) + 1);
    QVERIFY2(text.endsWith("#251000\n"), "the dump ends a period after the last sample");
    QFile csv(dir.filePath(QStringLiteral("a.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count("clock in,"), qsizetype(r.edges()));

    alone.click("Clear");
    QVERIFY(!alone.window.recording().begun());
    QCOMPARE(alone.window.recording().edges(), std::uint64_t(0));
}

void InputMonitorWindowTest::samplesAtTheChosenPeriod() {
    Alone alone;
    auto* period = alone.find<QComboBox>("Period");
    period->setCurrentIndex(period->findText(QStringLiteral("200 us")));
    QCOMPARE(alone.window.periodUs(), 200);
    alone.start();
    QVERIFY(alone.run(10ms));
    alone.click("StartPause");
    QCOMPARE(alone.window.totals().samples, std::uint64_t(51));
    QCOMPARE(alone.window.recording().stretches().front().periodUs, 200);
    QCOMPARE(alone.window.recording().endUs(), std::int64_t(10'000));
}

void InputMonitorWindowTest::aNewPeriodKeepsWhatWasRecorded() {
    Alone alone;
    alone.card.setSquareWave(9, 4000); // B1, 2 ms a half
    alone.start();
    QVERIFY(alone.run(20ms));
    auto* period = alone.find<QComboBox>("Period");
    period->setCurrentIndex(period->findText(QStringLiteral("500 us")));
    QVERIFY(alone.run(20ms));
    alone.click("StartPause");
    const monitor::Recording& r = alone.window.recording();
    QCOMPARE(r.stretches().size(), std::size_t(2));
    QCOMPARE(r.stretches()[1].periodUs, 500);
    QVERIFY(r.gaps().empty());
    // Every 2 ms over the 40 ms, before and after the new period.
    QCOMPARE(r.edges(9), std::uint64_t(20));
}

void InputMonitorWindowTest::cursorsMeasureTheWave() {
    Alone alone;
    alone.card.setSquareWave(16, 10'000); // C0: 5 ms high, 5 ms low
    alone.start();
    QVERIFY(alone.run(1s));
    alone.click("StartPause");
    auto* view = alone.window.findChild<TimingView*>();
    // Choose C0's row (scrolled to, as far as the view's height lets it go), then step
    // cursor A onto edges with Ctrl+Right.
    view->setFirstRow(16);
    QVERIFY(view->firstRow() > 0 && view->firstRow() <= 16);
    const int rowC0 =
        TimingView::kAxisHeight + (16 - view->firstRow()) * TimingView::kRowHeight + 5;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, rowC0));
    QCOMPARE(view->selectedLine(), 16);
    view->setFocus();
    // A span of 125 ms, where the 5 ms between edges are several pixels at any width the
    // window is given, so that a pixel off one edge is nearer it than the next.
    view->zoom(0.125);
    view->setStartUs(0);
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(view->cursorA(), std::optional<std::int64_t>(5000));
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(view->cursorA(), std::optional<std::int64_t>(10'000));
    QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(view->cursorA(), std::optional<std::int64_t>(5000));
    // Cursor B by a right click a pixel off the 15 ms edge: it snaps onto it.
    const double usPerPixel =
        double(view->spanUs()) / double(view->width() - TimingView::kTraceLeft - 4);
    const int x = TimingView::kTraceLeft + int(std::lround(15'000.0 / usPerPixel));
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(x + 1, rowC0));
    QCOMPARE(view->cursorB(), std::optional<std::int64_t>(15'000));
    const QString measured = alone.find<QLabel>("Measure")->text();
    QVERIFY2(measured.contains(QStringLiteral("\u0394t 10.000 ms")), qPrintable(measured));
    QVERIFY2(measured.contains(QStringLiteral("1/\u0394t 100.000 Hz")), qPrintable(measured));
    QVERIFY2(measured.contains(QStringLiteral("C0 low, pulse 5.000 ms, period 10.000 ms")),
             qPrintable(measured));
    QVERIFY2(measured.contains(QStringLiteral("duty 50.0 %")), qPrintable(measured));
}

void InputMonitorWindowTest::atItsLeastSizeNothingIsCut_data() {
    QTest::addColumn<int>("state");
    QTest::newRow("at rest, the help under the traces") << 0;
    QTest::newRow("after a second of sampling") << 1;
    QTest::newRow("waiting for a trigger") << 2;
    QTest::newRow("both cursors on a wave, its pulse measured") << 3;
}

// Made as small as it lets itself be, every control is whole inside the window and every
// text fits its widget: the settings go into more rows, the status and the measure wrap.
void InputMonitorWindowTest::atItsLeastSizeNothingIsCut() {
    QFETCH(int, state);
    Alone alone;
    const QSize least = alone.window.minimumSizeHint().expandedTo(alone.window.minimumSize());
    alone.window.resize(least);
    QTRY_COMPARE(alone.window.size(), least);
    auto* view = alone.window.findChild<TimingView*>();
    switch (state) {
    case 1:
        alone.start();
        QVERIFY(alone.run(1s));
        QVERIFY(alone.find<QLabel>("Status")->text().contains(QStringLiteral(" samples, ")));
        break;
    case 2:
        alone.find<QComboBox>("TriggerKind")->setCurrentIndex(2); // falling edge
        alone.find<QComboBox>("TriggerLine")->setCurrentIndex(2);
        alone.start();
        QVERIFY(alone.run(40ms));
        QVERIFY(alone.find<QLabel>("Status")->text().contains(QStringLiteral("waiting for")));
        break;
    case 3:
        alone.card.setSquareWave(16, 10'000);
        alone.start();
        QVERIFY(alone.run(1s));
        alone.click("StartPause");
        view->select(16);
        view->setCursorA(5000);
        view->setCursorB(15'000);
        QVERIFY(alone.find<QLabel>("Measure")->text().contains(QStringLiteral("duty 50.0 %")));
        break;
    default:
        QVERIFY(alone.find<QLabel>("Measure")->text().contains(QStringLiteral("Left click")));
        break;
    }
    QApplication::processEvents();
    const QString problems = cutShort(alone.window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The traces keep room for one grid step beside the names and counts, and six rows.
    QVERIFY(view->width() >= TimingView::kTraceLeft + TimingView::kLeastTraceWidth);
    QVERIFY(view->height() >= TimingView::kAxisHeight + 6 * TimingView::kRowHeight);
}

// The time under the mouse and all 24 levels there, wrapped into the readout's two lines.
void InputMonitorWindowTest::atTheSizeItAsksForTheReadoutShowsEveryLine() {
    Alone alone;
    // As the program opens it where the screen has room (see toolkit::placeNewWindow).
    const QSize asked = alone.window.sizeHint().expandedTo(alone.window.minimumSize());
    alone.window.resize(asked);
    QTRY_COMPARE(alone.window.size(), asked);
    alone.start();
    QVERIFY(alone.run(1s));
    alone.click("StartPause");
    auto* view = alone.window.findChild<TimingView*>();
    const QPointF at(view->width() - 20, TimingView::kAxisHeight + 5);
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    auto* readout = alone.find<QLabel>("Cursor");
    QVERIFY2(readout->text().contains(QStringLiteral("A0=")) &&
                 readout->text().contains(QStringLiteral("C7=")),
             qPrintable(readout->text()));
    const QString problems = cutShort(alone.window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// At its least width, from the shortest span to the longest and panned anywhere, the axis
// has a time written, and none runs past the traces' end or over another.
void InputMonitorWindowTest::aNarrowViewWritesATimeOnItsAxisAtEverySpan() {
    Alone alone;
    alone.window.resize(alone.window.minimumSizeHint().expandedTo(alone.window.minimumSize()));
    alone.start();
    QVERIFY(alone.run(5s));
    alone.click("StartPause");
    auto* view = alone.window.findChild<TimingView*>();
    QTRY_COMPARE(view->width(), TimingView::kTraceLeft + TimingView::kLeastTraceWidth);
    for (int i = 0; i < 40; ++i) {
        view->zoom(0.5); // down to the least span
    }
    int spans = 0;
    for (std::int64_t span = 0; span != view->spanUs(); view->zoom(2.0)) {
        span = view->spanUs();
        ++spans;
        for (const std::int64_t start : {std::int64_t(0), std::int64_t(77'777),
                                         std::int64_t(1'234'567), std::int64_t(3'999'999)}) {
            view->setStartUs(start);
            const std::vector<TimingView::AxisMark> marks = view->axisMarks();
            const auto written =
                std::count_if(marks.begin(), marks.end(), [](const auto& m) { return m.written; });
            QVERIFY2(written > 0, qPrintable(QStringLiteral("span %1 us from %2 us: %3 lines")
                                                 .arg(span)
                                                 .arg(view->startUs())
                                                 .arg(marks.size())));
            int free = TimingView::kTraceLeft; // each time clear of the one before
            for (const TimingView::AxisMark& m : marks) {
                const int needs = 2 + view->fontMetrics().horizontalAdvance(m.time);
                QVERIFY(m.x >= TimingView::kTraceLeft);
                if (m.written) {
                    const int from = m.onTheLeft ? m.x - needs : m.x;
                    QVERIFY(from >= free);
                    QVERIFY(from + needs <= view->width());
                    free = from + needs;
                }
            }
        }
    }
    QVERIFY(spans > 20); // 100 us to a day, doubling
}

void InputMonitorWindowTest::zoomKeepsTheCentreAndPanningWorks() {
    Alone alone;
    alone.start();
    QVERIFY(alone.run(10s));
    alone.click("StartPause");
    auto* view = alone.window.findChild<TimingView*>();
    auto* pan = alone.find<QScrollBar>("Pan");
    QCOMPARE(view->spanUs(), std::int64_t(1'000'000));
    QCOMPARE(pan->maximum(), 900); // nine spans of hundredths
    view->setStartUs(4'000'000);
    const std::int64_t centre = view->startUs() + view->spanUs() / 2;
    alone.click("ZoomIn");
    QCOMPARE(view->spanUs(), std::int64_t(500'000));
    QCOMPARE(view->startUs() + view->spanUs() / 2, centre);
    // The pan range follows the zoom while paused.
    QCOMPARE(pan->maximum(), 1900);
    QVERIFY(alone.find<QLabel>("Status")->text().contains(QStringLiteral("500.000 ms shown")));
    alone.click("ZoomOut");
    QCOMPARE(view->startUs() + view->spanUs() / 2, centre);
    // The keyboard pans a tenth of the span; the scroll bar's arrows and trough pan too.
    view->setFocus();
    const std::int64_t before = view->startUs();
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->startUs(), before + 100'000);
    pan->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(view->startUs(), before + 200'000);
    pan->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(view->startUs(), before + 1'200'000);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->startUs(), std::int64_t(0));
}

void InputMonitorWindowTest::aSingleTriggerCapturesOneSpan() {
    Alone alone;
    alone.card.setSquareWave(2, 100'000); // A2: 50 ms high, then low: it falls at 50 ms
    alone.find<QComboBox>("TriggerKind")->setCurrentIndex(2); // falling edge
    alone.find<QComboBox>("TriggerLine")->setCurrentIndex(2);
    alone.find<QSpinBox>("TriggerPre")->setValue(5);
    alone.find<QCheckBox>("TriggerSingle")->setChecked(true);
    alone.click("ZoomOut"); // a span of 2 s
    alone.click("ZoomIn");
    alone.click("ZoomIn"); // 500 ms
    alone.start();
    QVERIFY(alone.run(40ms));
    QVERIFY2(!alone.window.recording().begun(), "nothing is kept but the trigger's span");
    QVERIFY(
        alone.find<QLabel>("Status")->text().contains(QStringLiteral("waiting for A2:falling")));
    QVERIFY(alone.run(1s));
    QTRY_VERIFY(!alone.window.sampling()); // one span, then it stops by itself
    const monitor::Recording& r = alone.window.recording();
    QCOMPARE(r.beginUs(), std::int64_t(45'000)); // 5 ms before the trigger
    QCOMPARE(r.endUs(), std::int64_t(45'000 + 500'000));
    QCOMPARE(r.nextEdge(2, 0), std::optional<std::int64_t>(50'000));
    QVERIFY(alone.find<QLabel>("Status")->text().contains(QStringLiteral("done")));
}

void InputMonitorWindowTest::closingStopsSampling_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("closed by the window manager") << 0;
    QTest::newRow("Ctrl+W") << 1;
    QTest::newRow("the main window closed") << 2;
}

void InputMonitorWindowTest::closingStopsSampling() {
    QFETCH(int, how);
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), true, true, true);
    InputMonitorLauncher launcher(windows.session, windows.form);
    launcher.open();
    InputMonitorWindow* window = launcher.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("StartPause")),
                      Qt::LeftButton);
    QVERIFY(window->sampling());
    switch (how) {
    case 0:
        QVERIFY(window->close());
        break;
    case 1:
        // The offscreen platform leaves the main window active; the monitor is made so.
        QApplication::setActiveWindow(window);
        QCOMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        break;
    default:
        windows.form.close();
        break;
    }
    QVERIFY(!window->isVisible());
    QVERIFY2(!window->sampling(), "a closed monitor samples nothing");
    const std::uint64_t samples = window->totals().samples;
    QTest::qWait(20);
    QCOMPARE(window->totals().samples, samples);
}

void InputMonitorWindowTest::aRefusedCardIsNotSampled() {
    testing_support::RecordingDriver card;
    driver::SerializedDriver serialized(card);
    InputMonitorWindow::Setup setup;
    setup.driver = &serialized;
    setup.prepare = [] {
        return card::Refusal::because("<b>CARD PASSED</b> is the card lock's holder");
    };
    InputMonitorWindow window(std::move(setup));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("StartPause")), Qt::LeftButton);
    QVERIFY(!window.sampling());
    QVERIFY2(card.calls.empty(), "no card call at all");
    auto* status = window.findChild<QLabel*>(QStringLiteral("Status"));
    QCOMPARE(status->text(), QStringLiteral("<b>CARD PASSED</b> is the card lock's holder"));
    for (const char* name : {"Status", "Cursor", "Measure"}) {
        QCOMPARE(window.findChild<QLabel*>(QString::fromLatin1(name))->textFormat(), Qt::PlainText);
    }
}

void InputMonitorWindowTest::followsTheMainWindowAndSeesAnOutputAnswered() {
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    windows.session.simulatedCard().setPlug(*card::Plug::parse("A-B"));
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
    QTest::qWait(30);
    // Bit 0 of port A lit in the main window: B0, joined to it by the cable, rises.
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    // (As an edge, or found at the end of a gap where a loaded machine missed beats.)
    QTRY_VERIFY((window->refresh(), window->recording().levelAt(8, window->recording().endUs())));
    QVERIFY(!window->recording().levelAt(8, window->recording().beginUs()));
    // A0, an output, is recorded from its latch read back: its rise is there too.
    QVERIFY(window->recording().levelAt(0, window->recording().endUs()));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("StartPause")),
                      Qt::LeftButton);
    // The monitor wrote nothing: the card is as the main window programmed it.
    QCOMPARE(windows.session.simulatedCard().controlRegister(), 0x8B);
}

void InputMonitorWindowTest::followsTheBaseLockedNow() {
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), true, true, true);
    InputMonitorLauncher launcher(windows.session, windows.form);
    launcher.open();
    InputMonitorWindow* window = launcher.window();
    auto* startPause = window->findChild<QPushButton*>(QStringLiteral("StartPause"));
    QTest::mouseClick(startPause, Qt::LeftButton);
    QTRY_VERIFY((window->refresh(), window->totals().samples > 2));
    QCOMPARE(window->baseWatched(), std::int16_t(0x300));
    window->close();
    // Locked again at 310: the monitor opened again watches 310, in a recording of its own.
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Check1")),
                      Qt::LeftButton);
    windows.form.findChild<QLineEdit*>(QStringLiteral("Text1"))->clear();
    testing_support::lockAndConfirm(windows.form, QStringLiteral("310"), true, true, true);
    windows.session.simulatedCard().setBase(0x310);
    launcher.open();
    QCOMPARE(launcher.window(), window);
    window->refresh();
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("Status"))
                ->text()
                .contains(QStringLiteral("the main window is at 310 hex now")));
    QTest::mouseClick(startPause, Qt::LeftButton);
    QVERIFY(window->sampling());
    QCOMPARE(window->baseWatched(), std::int16_t(0x310));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("Status"))
                ->text()
                .startsWith(QStringLiteral("310 hex")));
    QTest::mouseClick(startPause, Qt::LeftButton);
}

QTEST_MAIN(InputMonitorWindowTest)
#include "input_monitor_window_test.moc"
