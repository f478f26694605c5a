#pragma once

#include "card/refusal.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

namespace card {
class PortDriver;
}

class TimingView;

// "Korvix Input Monitor": one trace per line A0 to C7, sampled on a thread of its own,
// as a logic analyser shows them; exports VCD and CSV. The sampling and the recording are
// monitor::Sampler and monitor::Recording; this window only draws them.
class InputMonitorWindow final : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        card::PortDriver* driver = nullptr; // the program's serialized way to the card
        std::int16_t base = 0x300;
        // Called at Start, on this thread: refused when the card cannot be watched,
        // saying why. It also makes the first card access, so a card is chosen here.
        std::function<card::Refusal()> prepare;
        // Which lines are inputs now (bit n is line n); the others are drawn as commanded.
        std::function<std::uint32_t()> inputs;
        // The levels the outputs are commanded to now.
        std::function<std::uint32_t()> commanded;
    };

    explicit InputMonitorWindow(Setup setup, QWidget* parent = nullptr);
    ~InputMonitorWindow() override;

    bool sampling() const { return sampler_.running(); }
    monitor::Recording& recording() { return recording_; }
    // For measuring the beat: see monitor::Sampler::onSample. Set before Start.
    void setSampleHook(std::function<void(monitor::Sampler::Clock::time_point,
                                          monitor::Sampler::Clock::time_point)>
                           hook) {
        sampler_.onSample = std::move(hook);
    }
    bool exportVcd(const QString& path, QString* error = nullptr);
    bool exportCsv(const QString& path, QString* error = nullptr);
    // The sampling period chosen, in microseconds.
    int periodUs() const;
    void setPeriodUs(int us);

private:
    void startOrPause();
    void clear();
    void refresh();
    void exportClicked(bool asVcd);

    Setup setup_;
    monitor::Recording recording_;
    monitor::Sampler sampler_;
    std::vector<monitor::Edge> edges_;
    QComboBox* period_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* cursor_ = nullptr;
    TimingView* view_ = nullptr;
    QScrollBar* pan_ = nullptr;
    QTimer* redraw_ = nullptr;
};
