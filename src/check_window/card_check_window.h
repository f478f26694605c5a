#pragma once

#include "card/address.h"
#include "card/refusal.h"
#include "check/card_check.h"
#include "check/record.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace card {
class PortDriver;
}

// "Korvix Card Check": certifies a card through a loopback plug, pin by pin, and files the
// result, made for a shift of cards: a barcode scanner types the serial and its Return
// starts the check, the verdict is the largest thing in the window with the failing pins
// in words beside it, and afterwards Serial is empty and ready for the next card. Every
// run can be filed on its own in a folder chosen once. The check itself is
// check::CardCheck; this window only starts it, shows the pins as they fill in and saves
// the report. Each step is one step of the check, run from the event loop so the window
// stays live and Stop (or Escape) can end it.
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
        // Called at Start with the plug chosen, for a simulated card to have it put in
        // (not with the plug taken as found).
        std::function<void(const card::Plug&)> plugIn;
        // Where every run is filed from the start; empty for none until one is chosen.
        QString reportFolder;
    };

    explicit CardCheckWindow(Setup setup, QWidget* parent = nullptr);
    ~CardCheckWindow() override;

    bool running() const;
    const check::CheckRecord& record() const { return record_; }
    // Writes the report: PDF for .pdf, HTML for .html. False with the reason otherwise.
    bool saveReport(const QString& path, QString* error = nullptr);
    // The folder every run is filed in, its report and its JSON; empty for none.
    void setReportFolder(const QString& folder);
    QString reportFolder() const;
    // The name the Save dialog proposes and a run is filed under, without an ending.
    QString reportName() const;

signals:
    void checkFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildSetup();
    QWidget* buildVerdict();
    QWidget* buildPins();
    void start();
    void stop(const std::string& why);
    void stepOnce();
    void finish();
    void showPins();
    void showVerdict();
    void fileRun();
    void saveClicked();
    void chooseFolder();
    // What a run keeps as it was started: all but Serial, which takes the next card's.
    std::array<QWidget*, 8> setupWidgets() const;

    Setup setup_;
    std::unique_ptr<check::CardCheck> check_;
    check::CheckRecord record_;
    std::chrono::steady_clock::time_point began_;
    QLineEdit* base_ = nullptr;
    QComboBox* wiring_ = nullptr;
    QSpinBox* settle_ = nullptr;
    QSpinBox* repeat_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* useFound_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* failing_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<QLabel*, card::kLines> pins_{};
    QTableWidget* table_ = nullptr;
    QTimer* stepper_ = nullptr;
};
