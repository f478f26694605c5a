// Every window the program opens, on the screen this test is started on (800x600,
// 1024x768, 1920x1080, and 1600x1200 at 200 %): each fits on it, framed as a window manager
// frames it and bare, with every control inside it; each opens where it covers the least of
// those already open, beside the main window where there is room; and the simulated card's
// window stays below the main window where it covers some of it.
#include "check_window/card_check_window.h"
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "session/card_check_launcher.h"
#include "session/card_session.h"
#include "session/input_monitor_launcher.h"
#include "simulated_card/simulated_card.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "support/recording_messages.h"
#include "toolkit/design.h"
#include "toolkit/window_placement.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace {

// openbox's frame around a window with a title bar.
const QMargins kOpenbox(1, 20, 1, 5);

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether a control can be seen and reached: inside its window, or inside the scroll area
// that shows it, and at least as large as its layout's minimum for it.
QString unreachable(const QWidget& window) {
    QString problems;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const bool isControl =
            qobject_cast<const QAbstractButton*>(control) ||
            qobject_cast<const QComboBox*>(control) || qobject_cast<const QLineEdit*>(control) ||
            qobject_cast<const QAbstractSpinBox*>(control) ||
            qobject_cast<const QLabel*>(control) || qobject_cast<const QProgressBar*>(control) ||
            qobject_cast<const QAbstractScrollArea*>(control) ||
            qobject_cast<const QScrollBar*>(control);
        if (!isControl || !control->isVisibleTo(&window)) {
            continue;
        }
        // Within a scroll area, the area shows it when scrolled to.
        const QWidget* shown = control;
        for (const QWidget* up = control->parentWidget(); up && up != &window;
             up = up->parentWidget()) {
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up);
                area && area->viewport()->isAncestorOf(control)) {
                shown = area;
            }
        }
        const QRect at(shown->mapTo(&window, QPoint(0, 0)), shown->size());
        if (!window.rect().contains(at) || at.isEmpty()) {
            problems += QStringLiteral("%1 at %2; ").arg(control->objectName(), text(at));
        }
    }
    return problems;
}

// The window's minimum size, framed, fits on the screen, with and without a window manager.
void checkFits(const QWidget& window) {
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    const QRect area = available();
    QVERIFY2(least.grownBy(kOpenbox).width() <= area.width() &&
                 least.grownBy(kOpenbox).height() <= area.height(),
             qPrintable(QStringLiteral("%1 needs at least %2x%3 on %4")
                            .arg(window.windowTitle())
                            .arg(least.width())
                            .arg(least.height())
                            .arg(text(area))));
    QVERIFY2(
        area.contains(window.frameGeometry()),
        qPrintable(window.windowTitle() + QStringLiteral(" at ") + text(window.frameGeometry())));
    const QString problems = unreachable(window);
    QVERIFY2(problems.isEmpty(),
             qPrintable(window.windowTitle() + QStringLiteral(": ") + problems));
    // And where a window manager frames it: the rule's answer with that frame.
    const placement::Placement framed = toolkit::placementFor(window, nullptr, area, kOpenbox);
    QVERIFY(framed.fits);
    const QRect frame =
        QRect(framed.client.left, framed.client.top, framed.client.width, framed.client.height)
            .marginsAdded(kOpenbox);
    QVERIFY2(area.contains(frame), qPrintable(text(frame)));
}

// The tester on the simulated card, as the program opens it: the main window centred, the
// simulated card's window once it has been painted.
struct Program {
    Program()
        : session(messages, "libno-such-8255.so", CardSession::CardChoice::SimulatedOnly)
        , form(session.driver(), messages) {
        toolkit::centerOnScreen(form);
        form.show();
        session.attach(form);
    }
    SimulatedCardPanel* card() const { return session.simulatedCardPanel(); }

    testing_support::RecordingMessages messages;
    CardSession session;
    MainForm form;
};

long long covered(const QRect& a, const QRect& b) {
    const QRect c = a.intersected(b);
    return c.isEmpty() ? 0 : 1LL * c.width() * c.height();
}

bool roomBeside(const QRect& main, const QSize& size) {
    return main.right() + 1 + 8 + size.width() <= available().right() + 1;
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void everyWindowFitsAndCoversTheLeast();
    void theInputMonitorKeepsFittingWithTheCursorShown();
    void theInputMonitorGoesBesideTheMainWindowWhereThereIsRoom_data();
    void theInputMonitorGoesBesideTheMainWindowWhereThereIsRoom();
    void aWindowOpenedAloneIsCentred_data();
    void aWindowOpenedAloneIsCentred();
};

void WindowFitTest::everyWindowFitsAndCoversTheLeast() {
    Program program;
    QTRY_VERIFY(program.card() && program.card()->isVisible());
    QWidget& main = program.form;
    QWidget& card = *program.card();
    checkFits(main);
    checkFits(card);
    const QRect mainFrame = main.frameGeometry();
    if (roomBeside(mainFrame, card.frameGeometry().size())) {
        QCOMPARE(covered(card.frameGeometry(), mainFrame), 0LL);
        QCOMPARE(card.frameGeometry().top(), mainFrame.top());
    } else {
        // Where it must cover some of the main window, never the address box or the lock.
        QVERIFY(covered(card.frameGeometry(), mainFrame) > 0);
        for (const char* name : {"Text1", "Check1"}) {
            const QWidget* control = main.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(!card.frameGeometry().intersects(
                         QRect(control->mapToGlobal(QPoint(0, 0)), control->size())),
                     name);
        }
    }

    InputMonitorLauncher monitorLauncher(program.session, program.form);
    monitorLauncher.open();
    QWidget& monitor = *monitorLauncher.window();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    checkFits(monitor);
    CardCheckLauncher checkLauncher(program.session, program.form);
    checkLauncher.open();
    QWidget& check = *checkLauncher.window();
    QVERIFY(QTest::qWaitForWindowExposed(&check));
    checkFits(check);

    // Where the screen has room for all four, none covers another.
    if (available().width() >= 1920) {
        const QRect frames[] = {mainFrame, card.frameGeometry(), monitor.frameGeometry(),
                                check.frameGeometry()};
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                QVERIFY2(!frames[a].intersects(frames[b]),
                         qPrintable(text(frames[a]) + QStringLiteral(" and ") + text(frames[b])));
            }
        }
    }
}

void WindowFitTest::theInputMonitorKeepsFittingWithTheCursorShown() {
    Program program;
    InputMonitorLauncher launcher(program.session, program.form);
    launcher.open();
    QWidget& monitor = *launcher.window();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    auto* view = monitor.findChild<QWidget*>(QStringLiteral("TimingView"));
    QTest::mouseMove(view, QPoint(view->width() / 2, 10));
    QTRY_VERIFY(!monitor.findChild<QLabel*>(QStringLiteral("Cursor"))->text().isEmpty());
    QApplication::processEvents();
    checkFits(monitor);
}

void WindowFitTest::theInputMonitorGoesBesideTheMainWindowWhereThereIsRoom_data() {
    QTest::addColumn<QSize>("screen"); // in device pixels
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("beside");
    QTest::newRow("800x600") << QSize(800, 600) << 1.0 << false;
    QTest::newRow("1024x768") << QSize(1024, 768) << 1.0 << true;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.0 << true;
    QTest::newRow("1600x1200 at 200 %") << QSize(1600, 1200) << 2.0 << false;
}

// Opened from the main window with the simulated card's window open: from 1024x768 up it
// is narrow enough to go beside the main window, covering none of it; on the smaller
// screens it covers what it must of it, never the address box or the lock toggle.
void WindowFitTest::theInputMonitorGoesBesideTheMainWindowWhereThereIsRoom() {
    QFETCH(QSize, screen);
    QFETCH(qreal, scale);
    QFETCH(bool, beside);
    const QScreen* here = QGuiApplication::primaryScreen();
    if (here->geometry().size() * here->devicePixelRatio() != screen ||
        !qFuzzyCompare(here->devicePixelRatio(), scale)) {
        QSKIP("a row for another screen");
    }
    Program program;
    QTRY_VERIFY(program.card() && program.card()->isVisible());
    InputMonitorLauncher launcher(program.session, program.form);
    launcher.open();
    QWidget& monitor = *launcher.window();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    const QRect mainFrame = program.form.frameGeometry();
    const QRect at = monitor.frameGeometry();
    QVERIFY2(available().contains(at), qPrintable(text(at)));
    QVERIFY2((covered(at, mainFrame) == 0) == beside,
             qPrintable(text(at) + QStringLiteral(" by the main window at ") + text(mainFrame)));
    for (const char* name : {"Text1", "Check1"}) {
        const QWidget* control = program.form.findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(!at.intersects(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())), name);
    }
    checkFits(monitor);
}

void WindowFitTest::aWindowOpenedAloneIsCentred_data() {
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("simulated");
    QTest::newRow("korvix-card-tester --check") << true << false;
    QTest::newRow("korvix-card-tester --monitor") << false << false;
    QTest::newRow("korvix-card-tester --monitor --simulated") << false << true;
}

// Also where the simulated card's window opens at once beside it, as with --simulated:
// placed again once its frame is known, the window stays where it was put and leaves the
// later window to make room.
void WindowFitTest::aWindowOpenedAloneIsCentred() {
    QFETCH(bool, check);
    QFETCH(bool, simulated);
    simulated::SimulatedCard card;
    std::unique_ptr<QWidget> window;
    if (check) {
        CardCheckWindow::Setup setup;
        setup.driver = &card;
        window = std::make_unique<CardCheckWindow>(std::move(setup));
    } else {
        InputMonitorWindow::Setup setup;
        setup.driver = &card;
        window = std::make_unique<InputMonitorWindow>(std::move(setup));
    }
    toolkit::placeNewWindow(*window);
    window->show();
    std::unique_ptr<SimulatedCardPanel> panel;
    if (simulated) {
        panel = std::make_unique<SimulatedCardPanel>(card);
        panel->placeBeside(*window);
        panel->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(700); // the frame looked for, and the window placed again
    checkFits(*window);
    if (panel) {
        checkFits(*panel);
    }
    const QPoint offCentre = window->frameGeometry().center() - available().center();
    QVERIFY2(
        offCentre.manhattanLength() <= 2,
        qPrintable(window->windowTitle() + QStringLiteral(" at ") + text(window->frameGeometry())));
}

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
