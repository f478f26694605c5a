#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace toolkit {

// A 500 ms timer as the windows use it: precise, so the beat does not drift, and
// silent while a modal box is open, so a tick never runs inside a blocked handler.
class GatedTimer final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{500};

    GatedTimer(const QString& name, bool enabled, QObject* parent);

    bool isEnabled() const { return timer_.isActive(); }
    // Enabling a running timer leaves its beat alone.
    void setEnabled(bool enabled);

    // One beat of the clock: raises tick() while enabled and no modal box is open.
    // Tests call it to stand in for the clock.
    void fire();

signals:
    void tick();

private:
    QTimer timer_{this}; // a child, so a benchmark can watch its timer events
};

} // namespace toolkit
