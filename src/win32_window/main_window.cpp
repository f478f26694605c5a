/*
 * Joins the designed main form's behaviour to its Win32 window. Clicks, characters and timer ticks
 * go in to logic_, which answers through the view overrides; these turn a MainControl into a
 * window id and act through Form. The two timers have no window, so their Beat members are
 * switched directly. The settings dialog is built here when the logic asks for it, and gets
 * keyboard messages ahead of the main window.
 */
#include "win32_window/main_window.h"

#include "forms/handler_scope.h"
#include "forms/layout.h"
#include "win32_window/layout_plans.h"
#include "win32_window/message_box.h"
#include "win32_window/settings_window.h"
#include "win32_window/text.h"

using forms::MainControl;

namespace win32 {
namespace {

// Undoes controlId by taking off the base: id 1003 gives the value 3. Nothing checks the range, so
// callers compare the result with controls they know.
MainControl mainControl(int id) {
    return static_cast<MainControl>(id - kFirstControlId);
}

std::u16string localeText(int (*format)(wchar_t*, int)) {
    wchar_t text[128];
    const int length = format(text, 128);
    // The length counts the terminating null: "12:30" comes back as 6 and 5 characters are copied.
    // A failure (0) and an empty text (1) both give an empty string.
    return length > 1 ? std::u16string(text, text + length - 1) : std::u16string();
}

} // namespace

void showDesignedBox(HWND owner, const forms::Message& message) {
    const std::u16string title =
        message.title
            ? *message.title
            : std::u16string(forms::kApplicationTitle,
                             forms::kApplicationTitle +
                                 std::char_traits<char>::length(forms::kApplicationTitle));
    showBox(owner, {wide(message.text), wide(title),
                    message.icon == forms::MessageIcon::Information ? BoxIcon::Information
                                                                    : BoxIcon::None});
}

MainWindow::MainWindow(card::PortDriver& driver, HICON icon)
    : Form(formSpec(forms::mainFormLayout(), icon), controlPlans(forms::mainFormLayout()))
    , icon_(icon)
    , timer1_([this] {
        const forms::HandlerScope handler;
        logic_.Timer1Timer();
    })
    , timer2_([this] {
        const forms::HandlerScope handler;
        logic_.Timer2Timer();
    })
    , logic_(*this, driver) {
    const auto& layout = forms::mainFormLayout();
    timer1_.setEnabled(layout.find(MainControl::Timer1)->enabled);
    timer2_.setEnabled(layout.find(MainControl::Timer2)->enabled);
    SetFocus(control(controlId(MainControl::Text1)));
}

MainWindow::~MainWindow() {
    // Members are destroyed in reverse order, logic_ before the timers, so both are stopped first:
    // a tick after that would call into a destroyed object.
    timer1_.setEnabled(false);
    timer2_.setEnabled(false);
}

void MainWindow::showCardNotice(const std::wstring& text) {
    setText(controlId(MainControl::CardNotice), text);
    setVisible(controlId(MainControl::CardNotice), true);
}

bool MainWindow::preTranslateAll(MSG& message) {
    // settings_ is null until the logic first asks for the dialog.
    if (settings_ && settings_->preTranslate(message)) {
        return true;
    }
    return preTranslate(message);
}

void MainWindow::onCommand(int id, int code) {
    if (code == BN_CLICKED) {
        const MainControl control = mainControl(id);
        if (control == MainControl::Check1 || control == MainControl::Command25 ||
            forms::isBitButton(control)) {
            logic_.click(control);
        }
    }
}

bool MainWindow::onCharacter(int id, wchar_t character) {
    return mainControl(id) == MainControl::Text1 && logic_.Text1KeyPress(character);
}

void MainWindow::onClose() {
    logic_.Form_Unload();
}

std::u16string MainWindow::controlText(MainControl box) const {
    return utf16(text(controlId(box)));
}

void MainWindow::setControlText(MainControl control, std::u16string_view text) {
    setText(controlId(control), wide(text));
}

void MainWindow::setControlEnabled(MainControl control, bool enabled) {
    // controlPlans makes no window for a Timer row, so Form has no control to enable under these
    // ids.
    if (control == MainControl::Timer1 || control == MainControl::Timer2) {
        setTimerEnabled(control, enabled);
        return;
    }
    setEnabled(controlId(control), enabled);
}

void MainWindow::setControlVisible(MainControl control, bool visible) {
    setVisible(controlId(control), visible);
}

void MainWindow::setToggleValue(MainControl toggle, bool pressed) {
    setChecked(controlId(toggle), pressed);
}

void MainWindow::setFillStyle(MainControl shape, card::FillFlag style) {
    // Any style other than kLit puts the LED out.
    setLit(controlId(shape), style == card::kLit);
}

void MainWindow::setTimerEnabled(MainControl timer, bool enabled) {
    (timer == MainControl::Timer1 ? timer1_ : timer2_).setEnabled(enabled);
}

void MainWindow::showMessageBox(const forms::Message& message) {
    forms::HandlerScope::settleNow(); // the windows as the handler left them, under the box
    showDesignedBox(handle(), message);
}

forms::ClockReading MainWindow::now() const {
    return {localeText([](wchar_t* text, int size) {
                return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text,
                                      size);
            }),
            localeText([](wchar_t* text, int size) {
                return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, size);
            })};
}

forms::PropertiesView& MainWindow::createSettingsDialog(forms::Properties& dialog) {
    // The window keeps a reference to dialog, which must outlive it. A second call builds the new
    // window before the old one is destroyed.
    settings_ = std::make_unique<SettingsWindow>(dialog, handle());
    settings_->centre();
    return *settings_;
}

void MainWindow::baseLocked(std::int16_t base) {
    // Calling an empty std::function would throw, so a lock with no handler set passes silently.
    if (baseLocked_) {
        baseLocked_(base);
    }
}

void MainWindow::endProgram() {
    // PostQuitMessage only queues WM_QUIT and returns, so the window is hidden at once while the
    // running handler finishes.
    hide();
    PostQuitMessage(0);
}

} // namespace win32
