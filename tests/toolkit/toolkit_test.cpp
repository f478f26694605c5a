// The layer over Qt: clock text, gated timers, LED indicators, message boxes, what waits
// for a first paint.
#include "toolkit/clock_text.h"
#include "toolkit/first_paint.h"
#include "toolkit/flow_rows.h"
#include "toolkit/gated_timer.h"
#include "toolkit/led_indicator.h"
#include "toolkit/message_service.h"
#include "toolkit/write_file.h"

#include "toolkit/design.h"

#include "support/recording_messages.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

// Checks the small pieces laid over Qt one at a time, by calling a function or driving an object
// and comparing what comes back. Qt Test runs a slot once for each row of the slot named like it
// with _data added, and QFETCH reads that row's columns by name and type. Queued messages,
// deferred work and real timers move only while the event loop runs, so the order of posting,
// waiting and comparing matters in those tests. Timers and message boxes meet in ModalScope, whose
// state is shared by the whole program rather than held by one object.
class ToolkitTest : public QObject {
    Q_OBJECT
private slots:
    void timeZoneIsDroppedFromTheLongTime_data();
    void timeZoneIsDroppedFromTheLongTime();
    void clockTextIsShortDateAndLongTime();
    void timerTicksOnlyWhileEnabledAndNoBoxIsOpen();
    void enablingARunningTimerKeepsItsBeat();
    void ledIsFilledOnlyWhenLit();
    void workWaitsForTheFirstPaintAndRunsInOrder();
    void aFramedWindowIsCentredFrameAndAll_data();
    void aFramedWindowIsCentredFrameAndAll();
    void messagePostedWhileABoxIsOpenWaitsAndShowsOnceAfter();
    void longBoxTextIsCutShort();
    void designedBoxesAreShownAsDesigned_data();
    void designedBoxesAreShownAsDesigned();
    void designFontsFallBackToAnInstalledNearMatch_data();
    void designFontsFallBackToAnInstalledNearMatch();
    void aSavedFileIsReplacedWholeOrTheReasonGiven();
    void flowRowsWrapWhatNoLongerFits_data();
    void flowRowsWrapWhatNoLongerFits();
};

void ToolkitTest::timeZoneIsDroppedFromTheLongTime_data() {
    // The rows put the zone at the end, at the front, in brackets and as a run of four letters.
    // Each time the space or brackets that set it off must go too, so no stray blank is left in
    // the clock text.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en_US") << "h:mm:ss AP t"
                           << "h:mm:ss AP";
    QTest::newRow("de_DE") << "HH:mm:ss t"
                           << "HH:mm:ss";
    QTest::newRow("zone first") << "t HH:mm:ss"
                                << "HH:mm:ss";
    QTest::newRow("bracketed") << "HH:mm:ss (t)"
                               << "HH:mm:ss";
    QTest::newRow("long zone") << "HH:mm:ss tttt"
                               << "HH:mm:ss";
    // Single quotes mark literal text in a Qt time format, so the t of 'at' is no zone. Deleting
    // every t would turn this row into "HH 'a' mm".
    QTest::newRow("quoted t kept") << "HH 'at' mm t"
                                   << "HH 'at' mm";
    QTest::newRow("no zone") << "HH:mm:ss"
                             << "HH:mm:ss";
}

void ToolkitTest::timeZoneIsDroppedFromTheLongTime() {
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(toolkit::withoutTimeZone(format), expected);
}

void ToolkitTest::clockTextIsShortDateAndLongTime() {
    const QDateTime at(QDate(2026, 12, 22), QTime(14, 5, 9));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The date half is asked of the same locale, so only the separator and the time are spelled
    // out here: 14:05:09 must come out as 2:05:09 PM with no zone after it. The German case below
    // spells out the whole text.
    QCOMPARE(toolkit::clockText(at, us),
             us.toString(at.date(), QLocale::ShortFormat) + QStringLiteral(" --- 2:05:09 PM"));
    const QLocale de(QLocale::German, QLocale::Germany);
    QCOMPARE(toolkit::clockText(at, de), QStringLiteral("22.12.26 --- 14:05:09"));
}

void ToolkitTest::timerTicksOnlyWhileEnabledAndNoBoxIsOpen() {
    // Built disabled. The test calls fire() by hand and never enters the event loop, so the counts
    // do not depend on the timer's real interval.
    toolkit::GatedTimer timer(QStringLiteral("T"), false, nullptr);
    QSignalSpy ticks(&timer, &toolkit::GatedTimer::tick);
    timer.fire();
    QCOMPARE(ticks.count(), 0);
    timer.setEnabled(true);
    timer.fire();
    QCOMPARE(ticks.count(), 1);
    {
        // The scope object stands for an open box, and the braces decide when it closes. A tick
        // refused meanwhile is dropped, not saved up: the count is still 1 just after the scope
        // ends and reaches 2 only with the next fire().
        const toolkit::ModalScope box;
        timer.fire();
    }
    QCOMPARE(ticks.count(), 1);
    timer.fire();
    QCOMPARE(ticks.count(), 2);
}

// The box stays open for a second while the event loop runs, as a user reading it would
// leave it; a message re-posting itself at once would burn that whole second of CPU.
void ToolkitTest::messagePostedWhileABoxIsOpenWaitsAndShowsOnceAfter() {
    QObject context;
    testing_support::RecordingMessages messages;
    const toolkit::Message first = toolkit::cardNotice(QStringLiteral("first"));
    const toolkit::Message second = toolkit::cardNotice(QStringLiteral("second"));
    // Starts at a value no list can have, so the comparison with 1 below also fails if the hook
    // never ran.
    qsizetype shownWhileOpen = -1;
    std::clock_t cpuWhileOpen = 0;
    bool opened = false;
    messages.whileOpen = [&] {
        // The exchange gives back the old value, false on the first call and true afterwards. Only
        // the first box therefore posts and waits; without this, a box for the second message
        // could post yet another one.
        if (std::exchange(opened, true)) {
            return;
        }
        toolkit::postMessage(&context, messages, second);
        // std::clock counts processor time, not time on the wall, so a second spent asleep in the
        // event loop adds next to nothing while a busy loop adds nearly all of it.
        const std::clock_t before = std::clock();
        QTest::qWait(1000);
        cpuWhileOpen = std::clock() - before;
        // Taken after the wait, when the second message has had a full second of event loop in
        // which to show too early. It must still be 1, the first message alone.
        shownWhileOpen = messages.shown.size();
    };
    toolkit::postMessage(&context, messages, first);
    QTRY_COMPARE(messages.shown.size(), 2);
    QCOMPARE(shownWhileOpen, 1);
    // A little more event loop gives a wrongly repeated message time to turn up before the exact
    // list is compared.
    QTest::qWait(50);
    QCOMPARE(messages.shown, (QList<toolkit::Message>{first, second}));
    QVERIFY2(cpuWhileOpen < CLOCKS_PER_SEC / 2,
             qPrintable(QStringLiteral("CPU time while the box was open: %1 ms")
                            .arg(cpuWhileOpen * 1000 / CLOCKS_PER_SEC)));
}

void ToolkitTest::longBoxTextIsCutShort() {
    // The carriage return that parts the two lines of a designed message must become a line feed,
    // and the other characters stay as they are.
    QCOMPARE(toolkit::boxText(QStringLiteral("Port out of range !@#$%\rRange: 300 - 31F")),
             QStringLiteral("Port out of range !@#$%\nRange: 300 - 31F"));
    const QString runaway = QStringLiteral("ioperm refused. ").repeated(12'500); // 200 kB
    const QString shown = toolkit::boxText(runaway);
    // The 100 characters over the limit leave room for the closing notice. The next two checks pin
    // the rest: the start of the text is kept unaltered up to the limit, and the notice comes
    // last.
    QVERIFY(shown.size() < toolkit::kBoxTextLimit + 100);
    QVERIFY(shown.startsWith(runaway.left(toolkit::kBoxTextLimit)));
    QVERIFY(shown.endsWith(QStringLiteral("the whole text went to standard error.)")));
}

void ToolkitTest::designedBoxesAreShownAsDesigned_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title"); // empty: none of its own
    QTest::addColumn<bool>("information");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<int>("shownIcon");
    const QString range = QStringLiteral("Port out of range !@#$%\rRange: 300 - 31F");
    const QString rangeShown = QStringLiteral("Port out of range !@#$%\nRange: 300 - 31F");
    QTest::newRow("main window, prompt")
        << "Insert the address base!"
        << "Error !@#$%" << true << "Error !@#$%"
        << "Insert the address base!" << int(QMessageBox::Information);
    QTest::newRow("main window, range") << range << "Error !@#$%" << true << "Error !@#$%"
                                        << rangeShown << int(QMessageBox::Information);
    // The one row without a title or icon of its own: the box must then carry the default title
    // and QMessageBox::NoIcon.
    QTest::newRow("dialog, range") << range << QString() << false << "Korvix Card Tester"
                                   << rangeShown << int(QMessageBox::NoIcon);
}

// The real box for each designed message: its title, icon, lines and one OK button, modal
// to the whole program (no handler of either window runs under it), timers held meanwhile.
void ToolkitTest::designedBoxesAreShownAsDesigned() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(bool, information);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownText);
    QFETCH(int, shownIcon);
    // The table can't hold a missing value, so an empty title column is turned into nullopt here.
    // That is what a message without a title carries, as opposed to a title that is an empty
    // string.
    const forms::Message designed{
        text.toStdU16String(),
        title.isEmpty() ? std::nullopt : std::optional<std::u16string>(title.toStdU16String()),
        information ? forms::MessageIcon::Information : forms::MessageIcon::None};
    QStringList seen;
    // Queued before show(), because show() does not return until the box is closed. The zero timer
    // then fires inside the box's own event loop, where the box can be read as the active modal
    // widget.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // All seven values are gathered as text so that one comparison covers them. The button set
        // must equal Ok exactly, so an extra button fails too, and the last entry reads 1 while
        // the box holds a ModalScope.
        seen << box->windowTitle() << box->text() << QString::number(box->icon())
             << QString::number(box->standardButtons()) << QString::number(box->textFormat())
             << QString::number(box->windowModality())
             << QString::number(toolkit::ModalScope::active());
        // Closes the box, which lets show() return and the test go on.
        box->button(QMessageBox::Ok)->click();
    });
    toolkit::QtMessageService().show(toolkit::messageFor(designed));
    QCOMPARE(seen, (QStringList{shownTitle, shownText, QString::number(shownIcon),
                                QString::number(QMessageBox::Ok), QString::number(Qt::PlainText),
                                QString::number(Qt::ApplicationModal), QStringLiteral("1")}));
}

void ToolkitTest::aFramedWindowIsCentredFrameAndAll_data() {
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("available");
    // QMargins takes left, top, right, bottom, so the second row is a 20 pixel title bar with one
    // pixel edges. The last row's free area starts at y 32, which catches centring on the whole
    // screen instead of the area.
    QTest::newRow("bare X server") << QMargins() << QRect(0, 0, 1280, 1024);
    QTest::newRow("openbox") << QMargins(1, 20, 1, 1) << QRect(0, 0, 1280, 1024);
    QTest::newRow("a panel at the top") << QMargins(4, 30, 4, 4) << QRect(0, 32, 1920, 1048);
}

void ToolkitTest::aFramedWindowIsCentredFrameAndAll() {
    QFETCH(QMargins, frame);
    QFETCH(QRect, available);
    const QSize client(380, 372);
    const QPoint at = toolkit::centredClientPosition(client, frame, available);
    // The function answers with the client's corner, so the frame is rebuilt by stepping back over
    // its left and top edges. For the openbox row the framed size is 382 by 393, which centres at
    // about 449, 315 and puts the client at about 450, 335. An odd gap can't be halved evenly,
    // hence the one pixel allowed below.
    const QRect framed(at - QPoint(frame.left(), frame.top()), client.grownBy(frame));
    QVERIFY(std::abs(framed.center().x() - available.center().x()) <= 1);
    QVERIFY2(std::abs(framed.center().y() - available.center().y()) <= 1,
             qPrintable(QStringLiteral("frame at %1,%2").arg(framed.x()).arg(framed.y())));
}

void ToolkitTest::enablingARunningTimerKeepsItsBeat() {
    toolkit::GatedTimer timer(QStringLiteral("T"), true, nullptr);
    QSignalSpy ticks(&timer, &toolkit::GatedTimer::tick);
    // Re-enabling every 100 ms would starve a timer that restarts on each enable.
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(100);
        timer.setEnabled(true);
    }
    // The eight waits add up to at least 800 ms, so one undisturbed period has to fit in. Only a
    // lower bound is checked, because the waits may run long on a busy machine.
    QVERIFY(ticks.count() >= 1);
}

void ToolkitTest::ledIsFilledOnlyWhenLit() {
    toolkit::LedIndicator led(QColor(0, 0, 255), nullptr);
    led.resize(33, 9);
    // In a widget of 33 by 9 pixels, 16, 4 is the exact middle, well away from the outline. grab()
    // draws the widget into a pixmap, so it need not be on screen.
    const auto centre = [&] { return led.grab().toImage().pixelColor(16, 4); };
    QVERIFY(centre() != QColor(0, 0, 255));
    led.setFillStyle(card::kLit);
    QCOMPARE(centre(), QColor(0, 0, 255));
    // The corner belongs to the outline, which stays black while the inside is lit.
    QCOMPARE(led.grab().toImage().pixelColor(0, 0), QColor(Qt::black));
}

void ToolkitTest::workWaitsForTheFirstPaintAndRunsInOrder() {
    QWidget window;
    window.resize(100, 100);
    new QLabel(QStringLiteral("Base Address"), &window); // a window has other children
    QStringList ran;
    toolkit::FirstPaint::of(window).then([&] { ran << "panel"; });
    toolkit::FirstPaint::of(window).then([&] { ran << "icon"; });
    // Asking twice for the same window must give the same object, or the two pieces of work above
    // would sit in separate queues and lose their order.
    QCOMPARE(&toolkit::FirstPaint::of(window), &toolkit::FirstPaint::of(window));
    QCoreApplication::processEvents();
    QVERIFY(ran.isEmpty()); // not shown, so not painted
    QVERIFY(!toolkit::FirstPaint::of(window).painted());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Exposed means the window system has put the window up, and the paint and the queued work may
    // come a little later, so the list is polled rather than read once.
    QTRY_COMPARE(ran, QStringList({"panel", "icon"}));
    QVERIFY(toolkit::FirstPaint::of(window).painted());

    // Given after the paint, it still runs from the event loop, not inside the call.
    toolkit::FirstPaint::of(window).then([&] { ran << "late"; });
    QCOMPARE(ran.size(), 2);
    QTRY_COMPARE(ran.size(), 3);
    // Asks for another paint, which must not start the finished work again.
    window.update();
    QCoreApplication::processEvents();
    QCOMPARE(ran, QStringList({"panel", "icon", "late"})); // nothing runs twice
}

void ToolkitTest::designFontsFallBackToAnInstalledNearMatch_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("Monotype Corsiva") << "Monotype Corsiva" << 20.25 << true << true;
    QTest::newRow("Book Antiqua") << "Book Antiqua" << 15.75 << true << true;
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << 9.75 << true << false;
    QTest::newRow("Arial Narrow") << "Arial Narrow" << 8.25 << false << false;
    QTest::newRow("Tahoma") << "Tahoma" << 12.0 << true << true;
}

void ToolkitTest::designFontsFallBackToAnInstalledNearMatch() {
    QFETCH(QString, family);
    QFETCH(double, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    const QFont font = toolkit::designFont(family, size, bold, italic);
    // QFont::family() gives back the name that was asked for, whether it is installed or not. The
    // check passes only if designFont itself settled on an installed family.
    QVERIFY2(QFontDatabase::hasFamily(font.family()), qPrintable(font.family()));
    QCOMPARE(font.pointSizeF(), size);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    // The size and weight stay as designed whatever family is found.
    QCOMPARE(QFontInfo(font).bold(), bold);
}

// What the check's reports and the monitor's exports are written through.
void ToolkitTest::aSavedFileIsReplacedWholeOrTheReasonGiven() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    QString error;
    QVERIFY(toolkit::writeFile(path, "a longer first text\n", &error));
    // The second text is 6 bytes against 20, so writing over the old file without cutting it would
    // leave 14 bytes of the first behind.
    QVERIFY(toolkit::writeFile(path, "short\n", &error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArrayLiteral("short\n")); // nothing of the first is left

    const QString nowhere = dir.filePath(QStringLiteral("no-such-folder/saved.txt"));
    QVERIFY(!toolkit::writeFile(nowhere, "x", &error));
    // What follows the colon depends on the system, so only the fixed part and the path are
    // compared.
    QVERIFY2(error.startsWith(QStringLiteral("cannot write ") + nowhere + QStringLiteral(": ")),
             qPrintable(error));
    // The error pointer is optional: a caller that passes null still learns of the failure from
    // the result.
    QVERIFY(!toolkit::writeFile(nowhere, "x", nullptr));
}

void ToolkitTest::flowRowsWrapWhatNoLongerFits_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::newRow("all on one row") << 320 << 1;
    // Two items need 100 + 10 + 100 = 210 pixels and three need 320. At 209 the second no longer
    // fits, so each item takes a row to itself.
    QTest::newRow("exactly two on a row") << 210 << 2;
    QTest::newRow("a pixel short of two") << 209 << 3;
    QTest::newRow("narrower than the widest item") << 60 << 3;
}

// Three items 100 pixels wide, 10 apart: a row takes as many as fit, at least one; the
// least size is the widest item over every row; the hint breaks where asked.
void ToolkitTest::flowRowsWrapWhatNoLongerFits() {
    QFETCH(int, width);
    QFETCH(int, rows);
    QWidget holder;
    auto* flow = new FlowRows(&holder);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(10);
    std::vector<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            // Asked for before the third item, this shapes only the size hint: two items and then
            // one, 210 by 50. At a width of 320 all three still share a row.
            flow->preferBreak();
        }
        auto* item = new QWidget(&holder);
        item->setFixedSize(100, 20);
        flow->addWidget(item);
        items.push_back(item);
    }
    // The widest item gives 100, and three rows of 20 with two gaps of 10 give 80.
    QCOMPARE(flow->minimumSize(), QSize(100, 80));
    QCOMPARE(flow->sizeHint(), QSize(210, 50));
    QCOMPARE(flow->heightForWidth(width), rows * 20 + (rows - 1) * 10);
    flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
    for (std::size_t a = 0; a < items.size(); ++a) {
        // At a width of 60 the fixed items stick out to 100 pixels, so the area they must stay
        // inside is never taken narrower than that.
        QVERIFY(QRect(0, 0, std::max(width, 100), flow->heightForWidth(width))
                    .contains(items[a]->geometry()));
        for (std::size_t b = a + 1; b < items.size(); ++b) {
            QVERIFY(!items[a]->geometry().intersects(items[b]->geometry()));
        }
    }
    // Rows start 30 pixels apart, 20 of item and 10 of gap, so the third item lies at 0, 30 or 60
    // for one, two or three rows.
    QCOMPARE(items[2]->y(), (rows - 1) * 30);
}

QTEST_MAIN(ToolkitTest)
#include "toolkit_test.moc"
