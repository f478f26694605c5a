#pragma once

#include "card/guarded_driver.h"
#include "card_access/card_access.h"
#include "driver/library_driver.h"
#include "driver/real_card.h"
#include "simulated_card/simulated_card.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

class MainForm;

class QAction;
class SimulatedCardPanel;
namespace toolkit {
class MessageService;
}

// The way to the card the windows use: the driver library when it loads, the simulated
// card when it does not, and in front of both the guard of the card's address window.
// What the user must know about the card arrives as a message once the running handler
// is done; while the simulated card is used, the main window says so and the card's own
// window opens beside it. After a driver failure, or a card another tester holds, the
// main window's context menu offers to go on with the simulated card.
class CardSession {
public:
    enum class CardChoice { LibraryOrSimulated, SimulatedOnly };

    explicit CardSession(toolkit::MessageService& messages,
                         std::string libraryName = driver::kDriverLibraryName,
                         CardChoice card = CardChoice::LibraryOrSimulated);
    // With the real card made (and perhaps taken) before the toolkit started.
    CardSession(toolkit::MessageService& messages, std::unique_ptr<driver::RealCard> realCard,
                CardChoice card);
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    card::PortDriver& driver() { return guarded_; }
    // The same way to the card without the window guard's messages, for the Input
    // Monitor's sampling thread; every call from any thread passes its one lock.
    card::PortDriver& serializedDriver() { return access_.driver(); }
    simulated::SimulatedCard& simulatedCard() { return *access_.simulatedCard(); }
    bool usingSimulated() const { return access_.usingSimulated(); }
    // "simulated", or the driver library's file once it is loaded.
    std::string driverName() const { return access_.driverName(); }
    // What a record of the card must say besides its verdict; empty for nothing.
    std::string recordNote() const { return access_.recordNote(); }
    // Every port an input at base, where a card was reached: for a program asked to end.
    void leaveAllInputs(std::int16_t base) { access_.leaveAllInputs(base); }
    // The simulated card's window, once the simulated card is in use and the main window
    // has been painted.
    SimulatedCardPanel* simulatedCardPanel() const { return panel_.get(); }

    // The library was loaded at start with the port capability, which is gone now: a
    // library that asks for its ports only at its first call fails, and is told so.
    void portGrantTakenAtStart() { grantAtStart_ = true; }

    // The window that shows which card is used; with SimulatedOnly the simulated card's window
    // opens now.
    void attach(MainForm& form);

    static QString simulatedCardText(const std::string& reason, std::int16_t base);
    static const char* simulatedCardLabel();
    // The main window's action that goes on with the simulated card after a failure.
    static const char* useSimulatedText();

private:
    void onSimulated(const std::string& reason);
    void onFailure(const std::string& text);
    void offerSimulated();
    void showSimulated(const QString& label);
    void showPanel();

    toolkit::MessageService& messages_;
    QObject context_;
    QPointer<MainForm> form_;
    card_access::CardAccess access_;
    card::GuardedDriver guarded_;
    CardChoice card_;
    bool grantAtStart_ = false;
    QPointer<QAction> useSimulated_;
    std::unique_ptr<SimulatedCardPanel> panel_;
};
