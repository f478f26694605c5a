#pragma once

#include "simulated_card/simulated_card.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QSpinBox;

class PinButton;

// The simulated card's window: each of the 24 pins with its direction as the card was
// last programmed and its level, lit for high as a logic probe shows it. A click on an
// input pin pulls it low or lets it float high again. The cable and the faults are
// chosen here. The panel reads the card's state directly and never calls the card the
// way the tester does, so it changes nothing that reaches the card.
class SimulatedCardPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SimulatedCardPanel(simulated::SimulatedCard& card, QWidget* parent = nullptr);
    ~SimulatedCardPanel() override;

    // Places the panel beside the given window, where it covers the least of the windows
    // open (toolkit::placeNewWindow), and below that window where it covers some of it.
    void placeBeside(QWidget& window);

    // Re-reads the card; called for every change the card reports.
    void refresh();

private:
    QWidget* buildPins();
    QWidget* buildWiringAndFaults();
    QWidget* buildSignals();
    void applySquareWave();
    void connectWiringAndFaults();
    void applyFault();

    // What the window shows of a port, and of the card as a whole.
    struct Shown {
        std::uint8_t levels = 0;
        std::uint8_t outputs = 0;
        bool present = false;
        bool operator==(const Shown&) const = default;
    };
    struct Status {
        std::int16_t base = 0;
        std::uint8_t control = 0;
        bool present = false;
        bool operator==(const Status&) const = default;
    };

    simulated::SimulatedCard& card_;
    std::array<PinButton*, card::kLines> pins_{};
    std::array<QLabel*, card::kLines> directions_{};
    QComboBox* cable_ = nullptr;
    QComboBox* fault_ = nullptr;
    QComboBox* faultPort_ = nullptr;
    QSpinBox* faultBit_ = nullptr;
    QComboBox* jumper_ = nullptr;
    QComboBox* signalLine_ = nullptr;
    QSpinBox* squarePeriod_ = nullptr;
    QAbstractButton* square_ = nullptr;
    QAbstractButton* switch_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<Shown, card::kPortCount> shown_{};
    std::optional<card::Plug> shownPlug_;
    Status shownStatus_;
    bool shownValid_ = false; // nothing shown before the first refresh
    std::atomic<bool> refreshPending_{false};
};
