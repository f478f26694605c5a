#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace toolkit {

// The windows' side of shutdown::install(): once an ending signal has come, every window
// is closed through its own close path (a Card Check under way leaves the card all-input,
// an Input Monitor stops sampling), then afterClose runs, then the event loop is left.
// Whoever ran the loop then ends with shutdown::exitStatus(shutdown::requested()).
class SignalNotifier final : public QObject {
    Q_OBJECT
public:
    explicit SignalNotifier(std::function<void()> afterClose = {}, QObject* parent = nullptr);
    ~SignalNotifier() override;

private:
    void onSignal();

    std::function<void()> afterClose_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace toolkit
