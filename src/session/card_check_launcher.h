#pragma once

#include <QObject>

#include <memory>

class CardCheckWindow;
class CardSession;
class MainForm;
namespace shutdown {
class ExitGuard;
}

// The Card Check offered from the main window (its context menu, Ctrl+Shift+K), on the main
// window's own way to the card. It stops the Auto Test first, keeps the main window off
// the card while it runs, and gives the card the main window's state back afterwards.
// Lives as long as the main window.
class CardCheckLauncher final : public QObject {
    Q_OBJECT
public:
    CardCheckLauncher(CardSession& session, MainForm& form);
    ~CardCheckLauncher() override;

    // Opens the window, or raises it when it is open.
    void open();
    CardCheckWindow* window() const { return window_.get(); }

private:
    CardSession& session_;
    MainForm& form_;
    std::unique_ptr<CardCheckWindow> window_;
    bool plugLent_ = false; // the check's plug is in the simulated card for its run
    // While the window lives, an exit() (Qt's, when the X connection is lost) in the middle
    // of a check leaves the card all-input.
    std::unique_ptr<shutdown::ExitGuard> leaveSafe_;
};
