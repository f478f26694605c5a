#pragma once

#include "card/refusal.h"
#include "check/card_check.h"
#include "check/record.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace card {
class PortDriver;
}

// "Korvix Card Check": certifies a card through a loopback plug, pin by pin, and files the
// result. The check itself is check::CardCheck; this window only starts it, shows the pins
// as they fill in and saves the report. Each step is one test vector, run from the event
// loop so the window stays live.
class CardCheckWindow final : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        card::PortDriver* driver = nullptr;
        // The library's path, or "simulated": asked at Start, once the card is chosen.
        std::function<std::string()> driverName;
        std::int16_t base = card::kFirstBase;
        // Called at Start: refused when the card cannot be checked, saying why.
        std::function<card::Refusal()> prepare;
        // Called at Start once the card is taken: what the record must say besides the
        // verdict (that the kernel's claims on the ports could not be read), or empty.
        std::function<std::string()> recordNote;
        // Called at Start with the plug chosen, for a simulated card to have it put in.
        std::function<void(const card::Plug&)> plugIn;
    };

    explicit CardCheckWindow(Setup setup, QWidget* parent = nullptr);
    ~CardCheckWindow() override;

    bool running() const;
    const check::CheckRecord& record() const { return record_; }
    // Writes the report: PDF for .pdf, HTML for .html. False with the reason otherwise.
    bool saveReport(const QString& path, QString* error = nullptr);

signals:
    void checkStarted();
    void checkFinished();

private:
    void start();
    void stepOnce();
    void finish();
    void showPins();
    void saveClicked();

    Setup setup_;
    std::unique_ptr<check::CardCheck> check_;
    check::CheckRecord record_;
    std::chrono::steady_clock::time_point began_;
    QLineEdit* base_ = nullptr;
    QComboBox* wiring_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* save_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<QLabel*, card::kLines> pins_{};
    QTableWidget* table_ = nullptr;
    QTimer* stepper_ = nullptr;
};
