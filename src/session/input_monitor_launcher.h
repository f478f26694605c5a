#pragma once

#include <QObject>

#include <memory>

class CardSession;
class InputMonitorWindow;
class MainForm;

// The Input Monitor offered from the main window (its context menu, Ctrl+Shift+M), on the
// main window's serialized way to the card. It follows the directions chosen there: input
// ports are sampled, output ports drawn as their LEDs command them; it writes nothing.
// Lives as long as the main window.
class InputMonitorLauncher final : public QObject {
    Q_OBJECT
public:
    InputMonitorLauncher(CardSession& session, MainForm& form);
    ~InputMonitorLauncher() override;

    void open();
    InputMonitorWindow* window() const { return window_.get(); }

private:
    CardSession& session_;
    MainForm& form_;
    std::unique_ptr<InputMonitorWindow> window_;
};
