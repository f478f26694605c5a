#pragma once

#include <QObject>

#include <memory>

class CardSession;
class InputMonitorWindow;
class MainForm;

// The Input Monitor offered from the main window (its context menu, Ctrl+Shift+M), on the
// main window's serialized way to the card. It watches the base locked there at each Start
// and follows the directions chosen there: every port is sampled, output ports (which read
// back their latch) drawn as outputs; it writes nothing. Closing the main window closes it.
// Lives as long as the main window.
class InputMonitorLauncher final : public QObject {
    Q_OBJECT
public:
    InputMonitorLauncher(CardSession& session, MainForm& form);
    ~InputMonitorLauncher() override;

    void open();
    InputMonitorWindow* window() const { return window_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardSession& session_;
    MainForm& form_;
    std::unique_ptr<InputMonitorWindow> window_;
};
