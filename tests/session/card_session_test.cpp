// The program's way to the card: the driver library when it loads, else the simulated
// card, said once in a box and shown on the main window.
#include "driver/card_lock.h"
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

#include <QAction>

#include <dlfcn.h>

#include <thread>

using testing_support::RecordingMessages;
using testing_support::SessionWindows;

class CardSessionTest : public QObject {
    Q_OBJECT
private slots:
    void withoutALibraryTheSimulatedCardAnswersAndSaysSo();
    void aLibraryOnTheSearchPathIsUsed();
    void nothingLoadsBeforeTheFirstCardAccess();
    void theSimulatedCardAnswersAtTheBaseLocked_data();
    void theSimulatedCardAnswersAtTheBaseLocked();
    void aFallbackOnAnotherThreadIsShownOnTheWindowsOwn();
    void afterAFailureTheSimulatedCardIsOffered_data();
    void afterAFailureTheSimulatedCardIsOffered();
    void cleanup();
};

namespace {

// A hook of the stand-in lib8255.so, which stays loaded from here on, so that what it is
// told holds when the session loads it.
template <typename Fn> Fn fakeHook(const char* name) {
    void* library = dlopen("lib8255.so", RTLD_NOW);
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

} // namespace

// The stand-in library, where a test loaded it, answers again.
void CardSessionTest::cleanup() {
    if (dlopen("lib8255.so", RTLD_NOW | RTLD_NOLOAD)) {
        fakeHook<void (*)(std::int16_t, const char*)>("FakeFail")(0, "");
    }
}

void CardSessionTest::withoutALibraryTheSimulatedCardAnswersAndSaysSo() {
    SessionWindows windows("libno-such-8255.so");
    auto& [messages, session, form] = windows;
    auto* notice = form.findChild<QLabel*>(QStringLiteral("CardNotice"));
    QVERIFY(notice->isHidden());

    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, false, true);
    QVERIFY(session.usingSimulated());
    QCOMPARE(session.simulatedCard().controlRegister(), 0x89);
    QVERIFY2(notice->isHidden(), "shown from the event loop, not inside the driver call");
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QString::fromLatin1(CardSession::simulatedCardLabel()));
    QVERIFY2(messages.shown.isEmpty(), "told once the OK handler has finished, not inside it");
    QTRY_COMPARE(messages.shown.size(), 1);
    const toolkit::Message told = messages.take().front();
    QCOMPARE(told.icon, toolkit::MessageIcon::Warning);
    QVERIFY(told.text.contains(QLatin1String("simulated card")));
    QVERIFY(told.text.contains(QLatin1String("libno-such-8255.so")));

    // The simulated card's pull-ups read as 0 on port C's display.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command25")), Qt::LeftButton);
    form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"))->fire();
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Text4"))->text(), QStringLiteral("0"));
    QCOMPARE(session.simulatedCard().latch(0), 1);
    QTest::qWait(20);
    QVERIFY2(messages.shown.isEmpty(), "said once only");
}

void CardSessionTest::aLibraryOnTheSearchPathIsUsed() {
    SessionWindows windows;
    auto& [messages, session, form] = windows;
    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, false, true);
    QVERIFY(!session.usingSimulated());
    QCOMPARE(session.simulatedCard().controlRegister(), simulated::SimulatedCard::kPowerUpControl);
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
    QVERIFY(!session.usingSimulated());
    QTest::qWait(20);
    QCOMPARE(messages.shown.size(), 1); // the empty-address prompt, and nothing else
}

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
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    QCOMPARE(card.latch(0), 1);
    if (!simulatedOnly) {
        QTRY_COMPARE(windows.messages.shown.size(), 1);
        QVERIFY2(windows.messages.shown.front().text.contains(QLatin1String("at 31F hex")),
                 qPrintable(windows.messages.shown.front().text));
    }
    QTRY_VERIFY(windows.session.simulatedCardPanel());
    auto* jumper =
        windows.session.simulatedCardPanel()->findChild<QComboBox*>(QStringLiteral("JumperBase"));
    QTRY_COMPARE(jumper->currentText(), QStringLiteral("31F"));
    jumper->setCurrentIndex(jumper->findText(QStringLiteral("308")));
    QCOMPARE(card.base(), 0x308);
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Check1")),
                      Qt::LeftButton); // unlock
    windows.form.findChild<QLineEdit*>(QStringLiteral("Text1"))->clear();
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, false, true);
    QCOMPARE(windows.form.fields().BaseAddress, 0x300);
    QCOMPARE(card.base(), 0x308);
}

// The first call may come from the Input Monitor's sampling thread: the simulated card
// takes over inside it, and the notice waits for the windows' own thread.
void CardSessionTest::aFallbackOnAnotherThreadIsShownOnTheWindowsOwn() {
    SessionWindows windows("libno-such-8255.so");
    auto* notice = windows.form.findChild<QLabel*>(QStringLiteral("CardNotice"));
    std::int16_t read = -1;
    std::thread sampler([&] { read = windows.session.serializedDriver().In8255(0x300); });
    sampler.join();
    QCOMPARE(read, 0xFF); // the simulated card's pull-ups
    QVERIFY(windows.session.usingSimulated());
    QVERIFY(notice->isHidden());
    QVERIFY(windows.messages.shown.isEmpty());
    QTRY_VERIFY(notice->isVisible());
    QTRY_COMPARE(windows.messages.shown.size(), 1);
}

void CardSessionTest::afterAFailureTheSimulatedCardIsOffered_data() {
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<QString>("reason");  // what the library says when it fails
    QTest::addColumn<bool>("capability"); // the paragraph about the capability taken at start
    QTest::newRow("another tester holds the card") << true << QString() << false;
    QTest::newRow("the library says nothing") << false << QString() << true;
    QTest::newRow("the library lacks the capability")
        << false << QStringLiteral("Operation not permitted") << true;
    QTest::newRow("a kernel without ioperm")
        << false << QStringLiteral("This kernel has no support for I/O port permissions (ioperm)")
        << false;
}

// A driver failure, or the card held by another tester, says the cause that holds, and
// the main window's menu offers to go on with the simulated card, which then takes the
// state the window shows.
void CardSessionTest::afterAFailureTheSimulatedCardIsOffered() {
    QFETCH(bool, lockHeld);
    QFETCH(QString, reason);
    QFETCH(bool, capability);
    driver::CardLock other;
    QVERIFY(!lockHeld || !other.acquire());
    SessionWindows windows;
    windows.session.portGrantTakenAtStart();
    const QByteArray reasonText = reason.toUtf8();
    if (!lockHeld) {
        const auto fail = fakeHook<void (*)(std::int16_t, const char*)>("FakeFail");
        QVERIFY(fail);
        fail(-1, reasonText.constData());
    }
    auto* notice = windows.form.findChild<QLabel*>(QStringLiteral("CardNotice"));
    testing_support::lockAndConfirm(windows.form, QStringLiteral("300"), false, false, true);
    QTRY_COMPARE(windows.messages.shown.size(), 1);
    const QString told = windows.messages.take().front().text;
    QVERIFY2(
        told.contains(lockHeld ? QLatin1String("in use by") : QLatin1String("could not write")),
        qPrintable(told));
    QCOMPARE(told.contains(QLatin1String("capability was used at start")), capability);
    QVERIFY2(told.contains(QLatin1String(CardSession::useSimulatedText())), qPrintable(told));
    QVERIFY(!windows.session.usingSimulated());
    QVERIFY(notice->isHidden());

    QAction* offer = windows.form.findChild<QAction*>(QStringLiteral("UseSimulatedCardAction"));
    QVERIFY(offer);
    QVERIFY(windows.form.actions().contains(offer));
    offer->trigger();
    QVERIFY(windows.session.usingSimulated());
    QCOMPARE(windows.session.driverName(), std::string("simulated"));
    // The main window's control word (A and B out, C in) is on the simulated card now.
    QCOMPARE(windows.session.simulatedCard().controlRegister(), 0x89);
    QVERIFY(notice->isVisible());
    QTRY_VERIFY(!windows.form.findChild<QAction*>(QStringLiteral("UseSimulatedCardAction")));
    if (!lockHeld) {
        driver::CardLock after;
        QVERIFY2(!after.acquire(), "the real card's lock was given up");
    }
    QTest::mouseClick(windows.form.findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    QCOMPARE(windows.session.simulatedCard().latch(0), 1);
    QTest::qWait(20);
    QVERIFY2(windows.messages.shown.isEmpty(), "no further failure");
}

QTEST_MAIN(CardSessionTest)
#include "card_session_test.moc"
