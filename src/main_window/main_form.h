#pragma once

#include "card/encoding.h"
#include "forms/layout.h"
#include "forms/main_form.h"
#include "forms/views.h"
#include "toolkit/handler_scope.h"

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
class MessageService;
} // namespace toolkit

class Properties;

// The start-up window, a Qt view of the designed main window's behaviour: address entry
// and lock, the manual bit panels, the Auto Test.
class MainForm final : public QWidget, private forms::MainFormView {
    Q_OBJECT
public:
    using Fields = forms::MainForm::Fields;

    MainForm(card::PortDriver& driver, toolkit::MessageService& messages,
             QWidget* parent = nullptr);
    ~MainForm() override;

    const Fields& fields() const { return logic_.fields(); }
    // Created the first time a lock shows it; null before.
    Properties* settingsDialog() const { return dialog_; }

    // A port counts as an output exactly while its output panel is shown.
    bool isOutput(card::Port port) const { return logic_.isOutput(port); }

    // Shows, for as long as the program runs, that no real card is answering.
    void showCardNotice(const QString& text);

    // For the Card Check, which is asked for from the window's context menu or with
    // Ctrl+Shift+K, and moves no designed control: it stops a running Auto Test first, and
    // once it is done the card gets the window's control word and output bytes again.
    void stopAutoTest() { logic_.stopAutoTest(); }
    void rewriteCardState() { logic_.rewriteCardState(); }
    static constexpr const char* kCardCheckShortcut = forms::kCardCheckShortcut;
    // The Input Monitor likewise (context menu, Ctrl+Shift+M). It follows the directions
    // chosen here, and draws the outputs as the LEDs command them.
    static constexpr const char* kInputMonitorShortcut = forms::kInputMonitorShortcut;
    std::uint8_t outputByte(card::Port port) const { return logic_.outputByte(port); }

signals:
    // A base address has just been locked (the port fields hold its ports).
    void addressLocked(std::int16_t base);
    void cardCheckRequested();
    void inputMonitorRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The view the behaviour drives.
    std::u16string controlText(forms::MainControl box) const override;
    void setControlText(forms::MainControl control, std::u16string_view text) override;
    void setControlEnabled(forms::MainControl control, bool enabled) override;
    void setControlVisible(forms::MainControl control, bool visible) override;
    void setToggleValue(forms::MainControl toggle, bool pressed) override;
    void setFillStyle(forms::MainControl shape, card::FillFlag style) override;
    void setTimerEnabled(forms::MainControl timer, bool enabled) override;
    void showMessageBox(const forms::Message& message) override;
    forms::ClockReading now() const override;
    forms::PropertiesView& createSettingsDialog(forms::Properties& dialog) override;
    void baseLocked(std::int16_t base) override { emit addressLocked(base); }
    void endProgram() override;

    QWidget* control(forms::MainControl id) const {
        return static_cast<QWidget*>(controls_[static_cast<std::size_t>(forms::index(id))]);
    }
    // Runs one of the behaviour's handlers; what it shows and hides settles at its end.
    template <typename Handler> void handle(Handler run) {
        const toolkit::HandlerScope handler;
        run();
    }
    void onToggled(bool pressed);
    void showContextMenu(const QPoint& at);

    toolkit::MessageService& messages_;
    forms::MainForm logic_;
    // Built from the window's layout, by id; the timers are GatedTimers.
    std::array<QObject*, forms::kMainControlCount> controls_{};
    QLineEdit* Text1 = nullptr;
    QPushButton* Check1 = nullptr;
    toolkit::GatedTimer* Timer1 = nullptr;
    toolkit::GatedTimer* Timer2 = nullptr;
    QButtonGroup* bitButtons_ = nullptr;
    Properties* dialog_ = nullptr;
};
