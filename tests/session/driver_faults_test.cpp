// Drivers that fail: each leaves the windows consistent, tells the user once, and loses
// nothing the user set.
#include "session/card_session.h"
#include "support/session_windows.h"
#include "support/tester_windows.h"

#include "toolkit/led_indicator.h"

#include <QLabel>
#include <QTest>

#include <chrono>
#include <thread>

using testing_support::out;
using testing_support::RecordingDriver;
using testing_support::RecordingMessages;
using testing_support::SessionWindows;
using testing_support::TesterWindows;

namespace {

// A driver that takes 100 ms a call, and notes whether a call ever started inside another.
class SlowDriver final : public card::PortDriver {
public:
    explicit SlowDriver(card::PortDriver& inner)
        : inner_(inner) {}
    std::int16_t Out8255(std::int16_t port, std::int16_t value) override {
        return slowly([&] { return inner_.Out8255(port, value); });
    }
    std::int16_t In8255(std::int16_t port) override {
        return slowly([&] { return inner_.In8255(port); });
    }
    int deepest = 0;

private:
    // Counts the call before sleeping, so one that starts before an earlier one has returned
    // raises depth_ to 2, and deepest keeps that peak after depth_ falls back. The counters are
    // plain ints, meant for calls from one thread.
    template <typename F> std::int16_t slowly(F call) {
        deepest = std::max(deepest, ++depth_);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int16_t result = call();
        --depth_;
        return result;
    }
    // Not owned: the wrapped driver must outlive this one.
    card::PortDriver& inner_;
    int depth_ = 0;
};

} // namespace

class DriverFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void failingWritesAreToldOnceAndTheLedsKeepTheUsersBits();
    void aLibraryLackingAFunctionFallsBackAndSaysWhy();
    void aSlowDriverNeverRunsOneTickInsideAnother();
};

void DriverFaultsTest::failingWritesAreToldOnceAndTheLedsKeepTheUsersBits() {
    TesterWindows windows;
    // Set before the lock, so that no write in this test succeeds and the single failure told
    // below stands for several.
    windows.card.writeStatus = -1;
    windows.card.failureText = "card not answering";
    windows.lock(QStringLiteral("300"));
    windows.confirm(false, false, false);
    QTest::mouseClick(windows.bitButton(1), Qt::LeftButton);
    QTest::mouseClick(windows.bitButton(3), Qt::LeftButton);
    QCOMPARE(windows.failures.size(), std::size_t{1});
    QVERIFY(windows.failures.front().find("card not answering") != std::string::npos);
    // Buttons 1 and 3 weigh 1 and 4, so the LEDs show 5 although the card refused both writes.
    QCOMPARE(testing_support::shownByte(*windows.form, 0), 5);
    QCOMPARE(windows.card.writes().back(), out(0x300, 5)); // every write was still tried
    QCOMPARE(windows.form->fields().LastResult, -1);
}

void DriverFaultsTest::aLibraryLackingAFunctionFallsBackAndSaysWhy() {
    SessionWindows windows("libfake_out_only.so");
    auto& [messages, session, form] = windows;
    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, false, false);
    // One missing function rejects the whole library, so writes go to the simulated card too.
    QVERIFY(session.usingSimulated());
    // The notice and the message come from the event loop after the lock has finished, hence the
    // waiting checks.
    QTRY_VERIFY(form.findChild<QLabel*>(QStringLiteral("CardNotice"))->isVisible());
    QTRY_COMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.front().text.contains(QLatin1String("does not export In8255")),
             qPrintable(messages.shown.front().text));
}

void DriverFaultsTest::aSlowDriverNeverRunsOneTickInsideAnother() {
    RecordingDriver card;
    SlowDriver slow(card);
    // Calls go from the form through the guard and the slow driver to the recorder. Each holds the
    // next by reference, so this order of declaration destroys the form first.
    card::GuardedDriver guarded(slow, nullptr);
    RecordingMessages messages;
    MainForm form(guarded, messages);
    form.show();
    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, false, true);
    // Drops the calls made by locking, so that index 0 is the first tick's port A and the
    // remainders below line up.
    card.clear();
    // The real timer, with ticks that take 300 ms of their 500.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command25")), Qt::LeftButton);
    // Nine calls are three whole ticks of three ports.
    QTRY_VERIFY_WITH_TIMEOUT(card.calls.size() >= 9, 5000);
    // The second click stops the timer and resets the ports, which adds the last three calls.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command25")), Qt::LeftButton);

    QCOMPARE(slow.deepest, 1);
    // Whole ticks in port order, then the reset.
    const auto& calls = card.calls;
    QCOMPARE(calls.size() % 3, std::size_t{0});
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // For example, call 7 leaves remainder 1 and must be port B at 0x301; a tick begun inside
        // another would break the sequence.
        QCOMPARE(calls[i].port, 0x300 + int(i % 3));
    }
    // The reset's first call: of 12 calls it is index 9, port A set to 0.
    QCOMPARE(calls[calls.size() - 3], out(0x300, 0));
    QCOMPARE(testing_support::shownByte(form, 0), 0);
    QVERIFY(messages.shown.isEmpty());
}

QTEST_MAIN(DriverFaultsTest)
#include "driver_faults_test.moc"
