// The port settings dialog: directions, the control word and the main window's panels.
#include "support/bench.h"

#include "platform/toolkit/design.h"

#include <QLabel>
#include <QTest>

using testing_support::Bench;
using testing_support::out;
using testing_support::RecordingDriver;
using toolkit::Message;
using toolkit::MessageIcon;

// Each test starts from a new Bench, so the dialog opens with its default choices and nothing
// carries over from one test to the next.
class PortSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void okProgramsTheCardAndSwitchesThePanels_data();
    void okProgramsTheCardAndSwitchesThePanels();
    void dialogIsAsDesigned();
    void okAfterTheNextLockWritesTheSameWordAgain();
    void choicesPersistBetweenShowings();
    void litOutputsAreWrittenAgainAfterTheModeSet();
    void emptiedAddressShowsTheDialogsRangeMessageAndWritesNothing();
    void retypedAddressIsProgrammedWithoutMovingThePorts();
    void onlyOkClosesTheDialog();
};

// The words are sums: 128 sets the mode, and an input adds 16 for port A, 2 for port B and 9 for
// port C, whose two halves have a bit each (8 and 1). For A and C as inputs that is 128 + 16 + 9 =
// 153.
void PortSettingsTest::okProgramsTheCardAndSwitchesThePanels_data() {
    QTest::addColumn<bool>("aInput");
    QTest::addColumn<bool>("bInput");
    QTest::addColumn<bool>("cInput");
    QTest::addColumn<int>("controlWord");
    QTest::newRow("all output") << false << false << false << 128;
    QTest::newRow("C input") << false << false << true << 137;
    QTest::newRow("B input") << false << true << false << 130;
    QTest::newRow("B, C input") << false << true << true << 139;
    QTest::newRow("A input") << true << false << false << 144;
    QTest::newRow("A, C input") << true << false << true << 153;
    QTest::newRow("A, B input") << true << true << false << 146;
    QTest::newRow("all input") << true << true << true << 155;
}

void PortSettingsTest::okProgramsTheCardAndSwitchesThePanels() {
    QFETCH(bool, aInput);
    QFETCH(bool, bInput);
    QFETCH(bool, cInput);
    QFETCH(int, controlWord);
    Bench bench;
    bench.lock(QStringLiteral("300"));
    bench.confirm(aInput, bInput, cInput);

    // Checked first, because front() on an empty list is undefined.
    QVERIFY(!bench.card.writes().empty());
    // The control register lies three above the base, at 0x303, and its word has to be the first
    // write.
    QCOMPARE(bench.card.writes().front(), out(0x303, static_cast<std::int16_t>(controlWord)));
    QCOMPARE(bench.dialog()->fields().ControlWord, controlWord);
    // Each port has two panels, of which exactly one is visible: Frame1 to Frame3 for the outputs
    // and Frame4 to Frame6 for the inputs. Port B as an input hides Frame2 and shows Frame5.
    const bool input[] = {aInput, bInput, cInput};
    for (int port = 0; port < 3; ++port) {
        QCOMPARE(bench.frame(port + 1)->isVisible(), !input[port]);
        QCOMPARE(bench.frame(port + 4)->isVisible(), input[port]);
    }
    QVERIFY(!bench.dialog()->isVisible());
    QVERIFY(!bench.main<QLabel>("Label3")->isVisible());
    QVERIFY(bench.command25()->isVisible());
    QVERIFY(bench.command25()->isEnabled());
    QVERIFY(bench.messages.shown.isEmpty());
}

void PortSettingsTest::dialogIsAsDesigned() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    Properties* dialog = bench.dialog();
    QCOMPARE(dialog->size(), QSize(202, 288));
    auto* caption = bench.inDialog<QLabel>("Label1");
    QCOMPARE(caption->text(), QStringLiteral("Choose your Korvix Card Setting?"));
    QCOMPARE(caption->geometry(), toolkit::twipsRect(360, 0, 2265, 645));
    // The caption fits its box, whatever near match stands in for its font.
    const QRect needed = caption->fontMetrics().boundingRect(
        caption->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, caption->text());
    QVERIFY2(needed.height() <= caption->height() && needed.width() <= caption->width(),
             qPrintable(QStringLiteral("needs %1 x %2").arg(needed.width()).arg(needed.height())));
    QCOMPARE(bench.inDialog<QPushButton>("Command1")->text(), QStringLiteral("OK"));
    // The numbering is not regular: in the first pair Option2 is the output and Option1 the input,
    // while in the other two the output has the lower number. At first all three ports are
    // outputs.
    const struct {
        const char* name;
        const char* caption;
        bool selected;
    } options[] = {{"Option2", "Output", true}, {"Option1", "Input", false},
                   {"Option3", "Output", true}, {"Option4", "Input", false},
                   {"Option5", "Output", true}, {"Option6", "Input", false}};
    for (const auto& o : options) {
        auto* option = bench.inDialog<QPushButton>(o.name);
        // Stops with the option's name if it is not found, before the pointer is used.
        QVERIFY2(option, o.name);
        QCOMPARE(option->text(), QString::fromLatin1(o.caption));
        QCOMPARE(option->isChecked(), o.selected);
    }
    QCOMPARE(bench.inDialog<QPushButton>("Option6")->parentWidget()->objectName(),
             QStringLiteral("Frame3"));
    // Exactly one choice per frame.
    QTest::mouseClick(bench.inDialog<QPushButton>("Option4"), Qt::LeftButton);
    // Choosing input for port B releases B's output option but leaves port A's alone, so the three
    // pairs work separately.
    QVERIFY(!bench.inDialog<QPushButton>("Option3")->isChecked());
    QVERIFY(bench.inDialog<QPushButton>("Option2")->isChecked());
}

void PortSettingsTest::okAfterTheNextLockWritesTheSameWordAgain() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    bench.confirm(true, false, true);
    // Unlocks, so that the next lock brings the dialog up again.
    bench.clickToggle();
    bench.card.clear();
    bench.lock(QStringLiteral("300"));
    // OK is clicked directly and not through confirm, so no option is touched and the word must
    // come from the earlier choices: 128 + 16 + 9 = 153.
    QTest::mouseClick(bench.inDialog<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(bench.card.writes().front(), out(0x303, 153));
}

void PortSettingsTest::choicesPersistBetweenShowings() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    bench.confirm(false, true, true);
    bench.clickToggle();
    bench.lock(QStringLiteral("300"));
    // Option4 and Option6 are the inputs of B and C, and Option2 is the output of A, just as they
    // were confirmed before the unlock.
    QVERIFY(bench.inDialog<QPushButton>("Option4")->isChecked());
    QVERIFY(bench.inDialog<QPushButton>("Option6")->isChecked());
    QVERIFY(bench.inDialog<QPushButton>("Option2")->isChecked());
}

void PortSettingsTest::litOutputsAreWrittenAgainAfterTheModeSet() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    bench.confirm(false, false, false);
    bench.clickToggle();
    bench.lock(QStringLiteral("300"));
    // The dialog is modeless: bits can be set while it waits for OK.
    QTest::mouseClick(bench.bitButton(1), Qt::LeftButton); // A bit 0
    QTest::mouseClick(bench.bitButton(9), Qt::LeftButton); // B bit 7
    // Drops the writes made by the two clicks, so the bytes found later can only come from OK.
    bench.card.clear();
    // Port C becomes an input here and so gets no byte back; only A and B are written after the
    // control word.
    bench.confirm(false, false, true);
    // The mode-set word cleared the latches; the output ports get their LEDs back.
    QCOMPARE(bench.card.writes(), (std::vector{out(0x303, 137), out(0x300, 1), out(0x301, 128)}));
}

void PortSettingsTest::emptiedAddressShowsTheDialogsRangeMessageAndWritesNothing() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    // The lock has opened the dialog, and it stays open through the unlock, so OK can be pressed
    // while the address is empty.
    bench.clickToggle();
    bench.text1()->clear();
    bench.card.clear();
    bench.confirm(true, false, false);

    const Message expected{QStringLiteral("Port out of range !@#$%\rRange: 300 - 31F"),
                           QStringLiteral("Korvix Card Tester"), MessageIcon::None};
    // Taking the messages and comparing the whole list also shows that the box came up once only.
    QCOMPARE(bench.messages.take(), QList<Message>{expected});
    QVERIFY(bench.card.writes().empty());
    // The dialog marks the rejected address with -1.
    QCOMPARE(bench.dialog()->fields().AddressError, -1);
    // The panels switched all the same.
    QVERIFY(bench.frame(4)->isVisible());
    QVERIFY(!bench.dialog()->isVisible());
}

void PortSettingsTest::retypedAddressIsProgrammedWithoutMovingThePorts() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    bench.clickToggle();
    bench.text1()->clear();
    // The address is typed but not locked, so OK sees 310 while the main window still has the
    // ports of the earlier lock.
    bench.type(QStringLiteral("310"));
    bench.card.clear();
    bench.confirm(false, false, false);
    // The control register follows the typed base: 0x310 + 3 = 0x313. No port byte comes after it.
    QCOMPARE(bench.card.writes(), (std::vector{out(0x313, 128)}));
    // The dialog takes its base from the address field when OK is pressed, while the main window
    // sets its ports when locking. The two can therefore differ, here 0x310 and 0x300.
    QCOMPARE(bench.dialog()->fields().CardBase, 0x310);
    QCOMPARE(bench.form->fields().PortA, 0x300);
}

void PortSettingsTest::onlyOkClosesTheDialog() {
    Bench bench;
    bench.lock(QStringLiteral("300"));
    // close() returns false when the window refuses the request, and the dialog must then still be
    // on the screen.
    QVERIFY(!bench.dialog()->close());
    QVERIFY(bench.dialog()->isVisible());
    // The title bar offers no close button either, so the refusal above is not the only barrier.
    QVERIFY(!(bench.dialog()->windowFlags() & Qt::WindowCloseButtonHint));
}

QTEST_MAIN(PortSettingsTest)
#include "port_settings_test.moc"
