// The port settings dialog: directions, the control word and the main window's panels.
#include "support/tester_windows.h"

#include "toolkit/design.h"

#include <QLabel>
#include <QTest>

using testing_support::out;
using testing_support::RecordingDriver;
using testing_support::TesterWindows;
using toolkit::Message;
using toolkit::MessageIcon;

// Qt Test runs the private slots as test cases in the order they are declared, and a slot whose
// name ends in _data only supplies the rows for its namesake. Each case builds its own
// TesterWindows, so no choice, address or recorded write carries over from one case to the next.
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

// The control word is 128 for a mode set, plus 16 when A is an input, 2 when B is and 9 when C is.
// C costs 8 + 1 because its upper and lower halves have separate direction bits and the dialog
// switches both together. A and C as inputs thus give 128 + 16 + 9 = 153.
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
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.confirm(aInput, bInput, cInput);

    // A failed QVERIFY returns from the case, so front() below is not reached with an empty list.
    QVERIFY(!windows.card.writes().empty());
    // Only the first write is compared: the mode set has to come before any port data, and it goes
    // to the base plus 3, here 0x303.
    QCOMPARE(windows.card.writes().front(), out(0x303, static_cast<std::int16_t>(controlWord)));
    QCOMPARE(windows.dialog()->fields().ControlWord, controlWord);
    // Frames 1 to 3 are the output panels of A, B and C and frames 4 to 6 their input panels, so
    // exactly one of each pair may show. For B as an input, frame 2 is hidden and frame 5 visible.
    const bool input[] = {aInput, bInput, cInput};
    for (int port = 0; port < 3; ++port) {
        QCOMPARE(windows.frame(port + 1)->isVisible(), !input[port]);
        QCOMPARE(windows.frame(port + 4)->isVisible(), input[port]);
    }
    QVERIFY(!windows.dialog()->isVisible());
    QVERIFY(!windows.main<QLabel>("Label3")->isVisible());
    QVERIFY(windows.command25()->isVisible());
    QVERIFY(windows.command25()->isEnabled());
    QVERIFY(windows.messages.shown.isEmpty());
}

void PortSettingsTest::dialogIsAsDesigned() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    Properties* dialog = windows.dialog();
    QCOMPARE(dialog->size(), QSize(202, 288));
    auto* caption = windows.inDialog<QLabel>("Label1");
    QCOMPARE(caption->text(), QStringLiteral("Choose your Korvix Card Setting?"));
    QCOMPARE(caption->geometry(), toolkit::twipsRect(360, 0, 2265, 645));
    // The caption fits its box, whatever near match stands in for its font.
    const QRect needed = caption->fontMetrics().boundingRect(
        caption->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, caption->text());
    QVERIFY2(needed.height() <= caption->height() && needed.width() <= caption->width(),
             qPrintable(QStringLiteral("needs %1 x %2").arg(needed.width()).arg(needed.height())));
    QCOMPARE(windows.inDialog<QPushButton>("Command1")->text(), QStringLiteral("OK"));
    // The rows come in pairs, one pair for each port in the order A, B, C, with Output selected at
    // first. Pressing OK untouched would therefore ask for the all-output word, 128.
    const struct {
        const char* name;
        const char* caption;
        bool selected;
    } options[] = {{"Option2", "Output", true}, {"Option1", "Input", false},
                   {"Option3", "Output", true}, {"Option4", "Input", false},
                   {"Option5", "Output", true}, {"Option6", "Input", false}};
    for (const auto& o : options) {
        auto* option = windows.inDialog<QPushButton>(o.name);
        // Checked before the first use, because a lookup that finds nothing would otherwise be
        // dereferenced; the message names the missing button.
        QVERIFY2(option, o.name);
        QCOMPARE(option->text(), QString::fromLatin1(o.caption));
        QCOMPARE(option->isChecked(), o.selected);
    }
    QCOMPARE(windows.inDialog<QPushButton>("Option6")->parentWidget()->objectName(),
             QStringLiteral("Frame3"));
    // Exactly one choice per frame.
    QTest::mouseClick(windows.inDialog<QPushButton>("Option4"), Qt::LeftButton);
    QVERIFY(!windows.inDialog<QPushButton>("Option3")->isChecked());
    QVERIFY(windows.inDialog<QPushButton>("Option2")->isChecked());
}

void PortSettingsTest::okAfterTheNextLockWritesTheSameWordAgain() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.confirm(true, false, true);
    windows.clickToggle();
    // Forgets the first round's writes, so that front() below can only be a write made by the
    // second OK.
    windows.card.clear();
    windows.lock(QStringLiteral("300"));
    // Presses OK directly instead of through confirm, which would choose the directions afresh and
    // hide a dialog that had lost them. The expected 153 is A and C as inputs, chosen in the first
    // round.
    QTest::mouseClick(windows.inDialog<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(windows.card.writes().front(), out(0x303, 153));
}

void PortSettingsTest::choicesPersistBetweenShowings() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.confirm(false, true, true);
    windows.clickToggle();
    windows.lock(QStringLiteral("300"));
    // Option4 and Option6 are Input for B and C, and Option2 is Output for A: the same choices as
    // confirm(false, true, true) made before the dialog was hidden.
    QVERIFY(windows.inDialog<QPushButton>("Option4")->isChecked());
    QVERIFY(windows.inDialog<QPushButton>("Option6")->isChecked());
    QVERIFY(windows.inDialog<QPushButton>("Option2")->isChecked());
}

void PortSettingsTest::litOutputsAreWrittenAgainAfterTheModeSet() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.confirm(false, false, false);
    windows.clickToggle();
    windows.lock(QStringLiteral("300"));
    // The dialog is modeless: bits can be set while it waits for OK.
    QTest::mouseClick(windows.bitButton(1), Qt::LeftButton); // A bit 0
    QTest::mouseClick(windows.bitButton(9), Qt::LeftButton); // B bit 7
    windows.card.clear();
    // C turns into an input, so the word is 128 + 9 = 137 and no data write for C is expected. The
    // whole list is compared, which also fixes the order: data written ahead of the mode set would
    // be wiped by it.
    windows.confirm(false, false, true);
    // The mode-set word cleared the latches; the output ports get their LEDs back.
    QCOMPARE(windows.card.writes(), (std::vector{out(0x303, 137), out(0x300, 1), out(0x301, 128)}));
}

void PortSettingsTest::emptiedAddressShowsTheDialogsRangeMessageAndWritesNothing() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.clickToggle();
    windows.text1()->clear();
    windows.card.clear();
    // Starts as true so that the check below also fails if the message box never opens and the
    // callback never runs.
    bool dialogShownUnderTheBox = true;
    // Samples the dialog while the message box is open; a look after confirm returns could not
    // tell whether the dialog was hidden before or after the message.
    windows.messages.whileOpen = [&] { dialogShownUnderTheBox = windows.dialog()->isVisible(); };
    windows.confirm(true, false, false);
    QVERIFY2(!dialogShownUnderTheBox, "hidden before the parse, as the steps go");

    const Message expected{QStringLiteral("Port out of range !@#$%\rRange: 300 - 31F"),
                           QStringLiteral("Korvix Card Tester"), MessageIcon::None};
    QCOMPARE(windows.messages.take(), QList<Message>{expected});
    QVERIFY(windows.card.writes().empty());
    QCOMPARE(windows.dialog()->fields().AddressError, -1);
    // The panels switched all the same.
    QVERIFY(windows.frame(4)->isVisible());
    QVERIFY(!windows.dialog()->isVisible());
}

void PortSettingsTest::retypedAddressIsProgrammedWithoutMovingThePorts() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    windows.clickToggle();
    windows.text1()->clear();
    windows.type(QStringLiteral("310"));
    windows.card.clear();
    windows.confirm(false, false, false);
    // The control address follows the retyped base, 0x310 + 3 = 0x313. No bit has been set in this
    // case, so the mode set is the only write expected.
    QCOMPARE(windows.card.writes(), (std::vector{out(0x313, 128)}));
    QCOMPARE(windows.dialog()->fields().CardBase, 0x310);
    // The dialog's own base moved to 0x310, but the main form still holds port A at the address
    // locked earlier.
    QCOMPARE(windows.form->fields().PortA, 0x300);
}

void PortSettingsTest::onlyOkClosesTheDialog() {
    TesterWindows windows;
    windows.lock(QStringLiteral("300"));
    // QWidget::close() returns false when the widget turns the close event down, so this covers a
    // close request from any source, not only a title bar button, whose hint is checked below.
    QVERIFY(!windows.dialog()->close());
    QVERIFY(windows.dialog()->isVisible());
    QVERIFY(!(windows.dialog()->windowFlags() & Qt::WindowCloseButtonHint));
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included here,
// after the definition, or the program would not link.
QTEST_MAIN(PortSettingsTest)
#include "port_settings_test.moc"
