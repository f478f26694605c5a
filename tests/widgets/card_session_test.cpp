// The program's way to the card: the driver library when it loads, else the simulated
// card, said once in a box and shown on the main window.
#include "main_window/main_form.h"
#include "session/card_session.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "support/recording_messages.h"
#include "support/session_windows.h"
#include "support/tester_windows.h"
#include "toolkit/gated_timer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <dlfcn.h>

using testing_support::RecordingMessages;
using testing_support::SessionWindows;

// Each test makes its own SessionWindows, so the choice between library and simulated card, which
// falls at the first card access, is made anew.
class CardSessionTest : public QObject {
    Q_OBJECT
private slots:
    void withoutALibraryTheSimulatedCardAnswersAndSaysSo();
    void aLibraryOnTheSearchPathIsUsed();
    void nothingLoadsBeforeTheFirstCardAccess();
    void theSimulatedCardAnswersAtTheBaseLocked_data();
    void theSimulatedCardAnswersAtTheBaseLocked();
};

void CardSessionTest::withoutALibraryTheSimulatedCardAnswersAndSaysSo() {
    // A library of this name cannot be found, so the load fails and the session has to fall back
    // on the simulated card.
    SessionWindows windows("libno-such-8255.so");
    // The names are bound to the members of windows by reference; nothing is copied.
    auto& [messages, session, form] = windows;
    auto* notice = form.findChild<QLabel*>(QStringLiteral("CardNotice"));
    QVERIFY(notice->isHidden());

    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, false, true);
    QVERIFY(session.usingSimulated());
    // 0x89 is 128 + 9 = 137: A and B outputs, C an input. It shows that the confirmed word reached
    // the simulated card.
    QCOMPARE(session.simulatedCard().controlRegister(), 0x89);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QString::fromLatin1(CardSession::simulatedCardLabel()));
    QVERIFY2(messages.shown.isEmpty(), "told once the OK handler has finished, not inside it");
    QTRY_COMPARE(messages.shown.size(), 1);
    // Taking the messages also empties the list, so the check at the end of the test sees only
    // what came later.
    const toolkit::Message told = messages.take().front();
    QCOMPARE(told.icon, toolkit::MessageIcon::Warning);
    QVERIFY(told.text.contains(QLatin1String("simulated card")));
    QVERIFY(told.text.contains(QLatin1String("libno-such-8255.so")));

    // The simulated card's pull-ups read as 0 on port C's display.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command25")), Qt::LeftButton);
    form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"))->fire();
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Text4"))->text(), QStringLiteral("0"));
    // The counter's first tick writes 1 to port A, and the simulated card holds it.
    QCOMPARE(session.simulatedCard().latch(0), 1);
    // Lets the event loop run for a while. Messages are shown late, so without this a second one
    // could still be pending and go unnoticed.
    QTest::qWait(20);
    QVERIFY2(messages.shown.isEmpty(), "said once only");
}

void CardSessionTest::aLibraryOnTheSearchPathIsUsed() {
    SessionWindows windows;
    auto& [messages, session, form] = windows;
    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, false, true);
    QVERIFY(!session.usingSimulated());
    // The simulated card still has its power-up word, so the confirmed settings did not go there.
    QCOMPARE(session.simulatedCard().controlRegister(), simulated::SimulatedCard::kPowerUpControl);
    // With RTLD_NOLOAD, dlopen gives a handle only if the library is already in the process, so a
    // handle here proves that the session loaded it. The call also takes a reference, which
    // dlclose gives back once the count has been read.
    void* library = dlopen("lib8255.so", RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(library);
    const auto calls = reinterpret_cast<int (*)()>(dlsym(library, "FakeCalls"));
    QCOMPARE(calls(), 3); // the control word, then ports A and B from their LEDs
    dlclose(library);
    QTest::qWait(20);
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(form.findChild<QLabel*>(QStringLiteral("CardNotice"))->isHidden());
}

void CardSessionTest::nothingLoadsBeforeTheFirstCardAccess() {
    SessionWindows windows("libno-such-8255.so", CardSession::CardChoice::LibraryOrSimulated,
                           false);
    auto& [messages, session, form] = windows;
    // An unlock before any lock resets ports 0, which never reach a driver.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Check1")), Qt::LeftButton);
    // The library cannot be found, so any attempt to load it would already have switched the
    // session to the simulated card.
    QVERIFY(!session.usingSimulated());
    QTest::qWait(20);
    QCOMPARE(messages.shown.size(), 1); // the empty-address prompt, and nothing else
}

// The simulated card is reached in two ways, by choice or because the library fails to load, and
// it must follow the locked base in both.
void CardSessionTest::theSimulatedCardAnswersAtTheBaseLocked_data() {
    QTest::addColumn<bool>("simulatedOnly");
    QTest::newRow("--simulated") << true;
    QTest::newRow("no driver library") << false;
}

// Locking 31F on the simulated card: the card is there, as a card jumpered to match
// would be; once the technician moves the jumper, later locks do not move it back.
void CardSessionTest::theSimulatedCardAnswersAtTheBaseLocked() {
    QFETCH(bool, simulatedOnly);
    SessionWindows windows("libno-such-8255.so", simulatedOnly
                                                     ? CardSession::CardChoice::SimulatedOnly
                                                     : CardSession::CardChoice::LibraryOrSimulated);
    simulated::SimulatedCard& card = windows.session.simulatedCard();
    testing_support::lockAndConfirm(windows.form, QStringLiteral("31F"), false, false, true);
    QCOMPARE(card.base(), 0x31F);
    QCOMPARE(card.controlRegister(), 0x89);
    // Command1 is bit 0 of port A, so the latch becomes 1. The write arrives only because the card
    // answers at 31F.
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    QCOMPARE(card.latch(0), 1);
    // The box belongs to the fallback alone; a simulated card that was chosen needs no warning.
    if (!simulatedOnly) {
        QTRY_COMPARE(windows.messages.shown.size(), 1);
        QVERIFY2(windows.messages.shown.front().text.contains(QLatin1String("at 31F hex")),
                 qPrintable(windows.messages.shown.front().text));
    }
    // The panel appears some time after the lock, so the test waits for it before looking for the
    // jumper.
    QTRY_VERIFY(windows.session.simulatedCardPanel());
    auto* jumper =
        windows.session.simulatedCardPanel()->findChild<QComboBox*>(QStringLiteral("JumperBase"));
    QTRY_COMPARE(jumper->currentText(), QStringLiteral("31F"));
    jumper->setCurrentIndex(jumper->findText(QStringLiteral("308")));
    QCOMPARE(card.base(), 0x308);
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Check1")),
                      Qt::LeftButton); // unlock
    // Emptied so that the next address is typed into a blank field and not added to 31F.
    windows.form.findChild<QLineEdit*>(QStringLiteral("Text1"))->clear();
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, false, true);
    // The program now works at 300 while the card stays at 308, so the two bases differ on
    // purpose.
    QCOMPARE(windows.form.fields().BaseAddress, 0x300);
    QCOMPARE(card.base(), 0x308);
}

QTEST_MAIN(CardSessionTest)
#include "card_session_test.moc"
