#pragma once

#include "card/auto_test.h"
#include "card/encoding.h"
#include "settings_dialog/settings_host.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace card {
class PortDriver;
}
namespace toolkit {
class GatedTimer;
class LedIndicator;
class MessageService;
} // namespace toolkit

class Properties;

// The start-up window: address entry and lock, the manual bit panels, the Auto Test.
class MainForm final : public QWidget, public SettingsHost {
    Q_OBJECT
public:
    // The window's state, with the values it starts with.
    struct Fields {
        std::int16_t LastResult = 0;
        std::int16_t BaseAddress = 0;
        std::int16_t AddressError = 0;
        std::int16_t PromptShown = 0;
        std::int16_t PortA = 0;
        std::int16_t PortB = 0;
        std::int16_t PortC = 0;
        std::int16_t StepValue = 0;
        card::Direction Direction = card::Direction::None;
        std::int16_t CounterMode = 0;

        // The address field of a port: PortA, PortB or PortC.
        std::int16_t operator[](card::Port port) const {
            return port == card::Port::A ? PortA : port == card::Port::B ? PortB : PortC;
        }
    };

    MainForm(card::PortDriver& driver, toolkit::MessageService& messages,
             QWidget* parent = nullptr);
    ~MainForm() override;

    const Fields& fields() const { return fields_; }

    // What the settings dialog reads and switches.
    QString addressText() const override;
    void showPortPanel(card::Port port, bool output) override;
    void showAutoTestButton() override;
    void hideCredits() override;
    // Created the first time a lock shows it; null before.
    Properties* settingsDialog() const { return dialog_; }

    // A port counts as an output exactly while its output panel is shown.
    bool isOutput(card::Port port) const;

    // Shows, for as long as the program runs, that no real card is answering.
    void showCardNotice(const QString& text);

    // For the Card Check, which is asked for from the window's context menu or with
    // Ctrl+Shift+K, and moves no designed control: it stops a running Auto Test first, and
    // once it is done the card gets the window's control word and output bytes again.
    void stopAutoTest();
    void rewriteCardState();
    static constexpr const char* kCardCheckShortcut = "Ctrl+Shift+K";
    // The Input Monitor likewise (context menu, Ctrl+Shift+M). It follows the directions
    // chosen here, and draws the outputs as the LEDs command them.
    static constexpr const char* kInputMonitorShortcut = "Ctrl+Shift+M";
    std::uint8_t outputByte(card::Port port) const;

signals:
    // A base address has just been locked (the port fields hold its ports).
    void addressLocked(std::int16_t base);
    void cardCheckRequested();
    void inputMonitorRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct PortWidgets {
        QGroupBox* output = nullptr;
        QGroupBox* input = nullptr;
        QLineEdit* display = nullptr;
        std::array<toolkit::LedIndicator*, card::kBitsPerPort> leds{};
    };
    static std::size_t index(card::Port port) { return static_cast<std::size_t>(port); }

    void buildControls();
    void buildHeader();
    void buildAddressRow();
    void buildCredits();
    void buildPortPanels();
    void buildAutoTestButton();
    void buildOutputPanel(card::Port port, const QString& name, int top, QColor colour,
                          int firstNumber, int numberStep);
    void buildInputPanel(card::Port port, const QString& name, const QString& displayName, int top);

    // Handlers, one per control event.
    void Check1Click();
    void Text1KeyPress(int KeyAscii);
    void Timer1Timer();
    void Timer2Timer();
    void Command25Click();
    void BitButtonClick(int id);

    bool rumus(const QString& nilai);
    void showSettingsDialog();
    void setBitButtonsEnabled(bool enabled);
    void CounterTick();
    void PatternTick();
    void setPortLeds(card::Port port, const card::PortLeds& leds);
    card::PortLeds portLeds(card::Port port) const;
    // The write routines: a port's byte from its LEDs to the card.
    void WritePortA();
    void WritePortB();
    void WritePortC();
    void runWriteRoutine(card::Port port);
    void writeLedByte(card::Port port);
    void readPort(card::Port port);
    void rewriteOutputsAfterModeSet(std::int16_t cardBase);

    card::PortDriver& driver_;
    toolkit::MessageService& messages_;
    Fields fields_;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Check1 = nullptr;
    QPushButton* Command25 = nullptr;
    QLabel* cardNotice_ = nullptr;
    toolkit::GatedTimer* Timer1 = nullptr;
    toolkit::GatedTimer* Timer2 = nullptr;
    QButtonGroup* bitButtons_ = nullptr;
    std::array<PortWidgets, card::kPortCount> ports_{};
    Properties* dialog_ = nullptr;
};
