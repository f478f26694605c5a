#pragma once

#include "card/guarded_driver.h"
#include "main_window/main_form.h"
#include "settings_dialog/properties.h"
#include "support/recording_driver.h"
#include "support/recording_messages.h"
#include "toolkit/gated_timer.h"
#include "toolkit/led_indicator.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace testing_support {

// The designer number of a port's LED (Shape) and bit button (Command) for a bit:
// port A counts 1..8 from bit 0, B 16..9 and C 24..17.
constexpr int shapeNumber(int port, int bit) {
    return port == 0 ? 1 + bit : (port == 1 ? 16 : 24) - bit;
}

// The LED indicator Shape<number> of the main window.
inline toolkit::LedIndicator* shape(const QWidget& form, int number) {
    return form.findChild<toolkit::LedIndicator*>(QStringLiteral("Shape%1").arg(number));
}

// The byte a port's LEDs show: a lit LED is a 1 bit.
inline int shownByte(const QWidget& form, int port) {
    int byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        byte |= (shape(form, shapeNumber(port, bit))->fillStyle() == card::kLit) << bit;
    }
    return byte;
}

// Chooses each port's direction in the open settings dialog and presses OK.
inline void confirmDirections(MainForm& form, bool aInput, bool bInput, bool cInput) {
    const auto click = [&form](const char* name) {
        QTest::mouseClick(form.settingsDialog()->findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    };
    click(aInput ? "Option1" : "Option2");
    click(bInput ? "Option4" : "Option3");
    click(cInput ? "Option6" : "Option5");
    click("Command1");
}

// Types the address into the main window and presses Enter, then confirms the
// directions, with real key presses and clicks.
inline void lockAndConfirm(MainForm& form, const QString& address, bool aInput, bool bInput,
                           bool cInput) {
    auto* text1 = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
    QTest::keyClicks(text1, address);
    QTest::keyClick(text1, Qt::Key_Return);
    confirmDirections(form, aInput, bInput, cInput);
}

// The two windows on a recording card, shown on the offscreen platform and driven
// with real clicks and key presses.
class TesterWindows {
public:
    TesterWindows()
        : guarded(card, [this](const std::string& text) { failures.push_back(text); })
        , form(std::make_unique<MainForm>(guarded, messages)) {
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
    }

    template <typename T = QWidget> T* main(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* text1() const { return main<QLineEdit>("Text1"); }
    QPushButton* check1() const { return main<QPushButton>("Check1"); }
    QPushButton* command25() const { return main<QPushButton>("Command25"); }
    QGroupBox* frame(int number) const {
        return form->findChild<QGroupBox*>(QStringLiteral("Frame%1").arg(number),
                                           Qt::FindDirectChildrenOnly);
    }
    // A bit button by its designer number; they sit in the output panels.
    QPushButton* bitButton(int number) const {
        for (int f = 1; f <= 3; ++f) {
            if (auto* b =
                    frame(f)->findChild<QPushButton*>(QStringLiteral("Command%1").arg(number))) {
                return b;
            }
        }
        return nullptr;
    }
    Properties* dialog() const { return form->settingsDialog(); }
    template <typename T = QWidget> T* inDialog(const char* name) const {
        return dialog() ? dialog()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    toolkit::GatedTimer* timer(const char* name) const {
        return form->findChild<toolkit::GatedTimer*>(QString::fromLatin1(name));
    }

    void type(const QString& text) { QTest::keyClicks(text1(), text); }
    void enter() { QTest::keyClick(text1(), Qt::Key_Return); }
    void lock(const QString& address) {
        text1()->clear();
        type(address);
        enter();
    }
    void clickToggle() { QTest::mouseClick(check1(), Qt::LeftButton); }
    // Chooses each port's direction in the dialog and presses OK.
    void confirm(bool aInput, bool bInput, bool cInput) {
        confirmDirections(*form, aInput, bInput, cInput);
    }

    RecordingDriver card;
    card::GuardedDriver guarded;
    RecordingMessages messages;
    std::vector<std::string> failures;
    std::unique_ptr<MainForm> form;
};

} // namespace testing_support
