#pragma once

#include "card/refusal.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"
#include "monitor/trigger.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTimer;

namespace card {
class PortDriver;
}

class TimingView;

// "Korvix Input Monitor": one trace per line A0 to C7, sampled on a thread of its own, as a
// logic analyser shows them, with cursors, triggers and exports as VCD and CSV. The
// sampling, the recording and the trigger are monitor::Sampler, monitor::Recording and
// monitor::Capture; this window wires its controls to them and draws the recording.
// Closing it stops the sampling.
class InputMonitorWindow final : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        card::PortDriver* driver = nullptr; // the program's serialized way to the card
        std::int16_t base = 0x300;
        // Called at Start, on this thread: nothing to go ahead, or why the card cannot be
        // watched. It also makes the first card access, so a card is chosen here.
        std::function<card::Refusal()> prepare;
        // Which lines are outputs now (bit n is line n): drawn as outputs.
        std::function<std::uint32_t()> outputs;
        // The base to watch, asked at every Start where given (the main window's, which may
        // be locked elsewhere since); a recording of another base is then begun afresh.
        std::function<std::int16_t()> followBase;
        // How the sampler tells time and waits: the system's unless a test gives its own.
        std::optional<monitor::Timing> timing;
    };

    explicit InputMonitorWindow(Setup setup, QWidget* parent = nullptr);
    ~InputMonitorWindow() override;

    bool sampling() const { return sampler_->running(); }
    const monitor::Recording& recording() const { return recording_; }
    monitor::SamplerTotals totals() const { return sampler_->totals(); }
    // The base the recording is of.
    std::int16_t baseWatched() const { return base_; }
    // For measuring the beat: see monitor::Sampler::onSample. Set before Start.
    void setSampleHook(
        std::function<void(monitor::Clock::time_point, monitor::Clock::time_point)> hook) {
        sampler_->onSample = std::move(hook);
    }
    bool exportVcd(const QString& path, QString* error = nullptr);
    bool exportCsv(const QString& path, QString* error = nullptr);
    // The sampling period chosen, in microseconds.
    int periodUs() const;
    void setPeriodUs(int us);
    // Takes what the sampler has handed over and redraws; the window's timer does this
    // every 50 ms while sampling.
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Armed {
        monitor::Trigger trigger;
        std::int64_t preUs = 0;
        bool single = false;
        bool operator==(const Armed&) const = default;
    };

    void startOrPause();
    void pause();
    void clear();
    void periodChosen();
    std::optional<Armed> armedChosen(QString* error) const;
    void showStatus();
    void showCursors();
    void showHover(std::int64_t us);
    void lineMenu(int line, const QPoint& at);
    void syncPan();
    void exportClicked(bool asVcd);

    Setup setup_;
    monitor::Recording recording_;
    std::unique_ptr<monitor::Sampler> sampler_;
    std::optional<monitor::Capture> capture_;
    std::optional<Armed> armed_; // the trigger the capture was started with
    std::int16_t base_ = 0;
    QString problem_;
    QComboBox* period_ = nullptr;
    QPushButton* start_ = nullptr;
    QComboBox* triggerKind_ = nullptr;
    QComboBox* triggerLine_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QSpinBox* pre_ = nullptr;
    QCheckBox* single_ = nullptr;
    QCheckBox* realtime_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* cursor_ = nullptr;
    QLabel* measure_ = nullptr;
    TimingView* view_ = nullptr;
    QScrollBar* pan_ = nullptr;
    QScrollBar* rowsBar_ = nullptr;
    QTimer* redraw_ = nullptr;
    bool panning_ = false;
};
