#include "main_window/main_form.h"

#include "card/address.h"
#include "card/auto_test.h"
#include "card/port_driver.h"
#include "forms/controls.h"
#include "forms/layout.h"
#include "settings_dialog/properties.h"
#include "toolkit/clock_text.h"
#include "toolkit/design.h"
#include "toolkit/form_builder.h"
#include "toolkit/gated_timer.h"
#include "toolkit/handler_scope.h"
#include "toolkit/led_indicator.h"
#include "toolkit/message_service.h"
#include "toolkit/plain_text.h"
#include "toolkit/text.h"
#include "toolkit/window_placement.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using card::Port;
using forms::MainControl;

namespace {

constexpr int kEnterKey = 13;

} // namespace

MainForm::MainForm(card::PortDriver& driver, toolkit::MessageService& messages, QWidget* parent)
    : QWidget(parent)
    , messages_(messages)
    , logic_(*this, driver) {
    setObjectName(QStringLiteral("MainForm"));
    toolkit::applyForm(*this, forms::mainFormLayout());
    {
        // The application's own default is a face this window never shows.
        const toolkit::ApplicationFontWhile building(font());
        controls_ = toolkit::buildControls<MainControl, forms::kMainControlCount>(
            *this, forms::mainFormLayout());
    }
    Text1 = static_cast<QLineEdit*>(control(MainControl::Text1));
    Check1 = static_cast<QPushButton*>(control(MainControl::Check1));
    Timer1 = static_cast<toolkit::GatedTimer*>(controls_[forms::index(MainControl::Timer1)]);
    Timer2 = static_cast<toolkit::GatedTimer*>(controls_[forms::index(MainControl::Timer2)]);
    bitButtons_ = new QButtonGroup(this);
    bitButtons_->setExclusive(false);
    for (int number = 1; number <= 24; ++number) {
        bitButtons_->addButton(static_cast<QPushButton*>(control(forms::command(number))),
                               forms::index(forms::command(number)));
    }

    connect(Timer1, &toolkit::GatedTimer::tick, this,
            [this] { handle([this] { logic_.Timer1Timer(); }); });
    connect(Timer2, &toolkit::GatedTimer::tick, this,
            [this] { handle([this] { logic_.Timer2Timer(); }); });
    connect(Check1, &QPushButton::toggled, this, &MainForm::onToggled);
    connect(static_cast<QPushButton*>(control(MainControl::Command25)), &QPushButton::clicked, this,
            [this] { handle([this] { logic_.click(MainControl::Command25); }); });
    connect(bitButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { handle([this, id] { logic_.click(static_cast<MainControl>(id)); }); });
    Text1->installEventFilter(this);
    // A window opened later leaves the address row in sight where it can.
    toolkit::keepUncovered(*Text1);
    toolkit::keepUncovered(*Check1);
    toolkit::keepUncovered(*control(MainControl::CardNotice));
    // The notice may carry others' words (a driver's, a lock holder's name).
    toolkit::plainText(static_cast<QLabel*>(control(MainControl::CardNotice)));

    // The tools beside the designed windows, on the window's context menu and their keys;
    // the menu names the keys, and each entry's tooltip says what it opens.
    const auto addTool = [this](const char* caption, const char* name, const char* shortcut,
                                const QString& purpose) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        action->setToolTip(purpose + QStringLiteral(" (") + QString::fromLatin1(shortcut) +
                           QLatin1Char(')'));
        addAction(action);
        return action;
    };
    auto* cardCheck =
        addTool("Card Check...", "CardCheckAction", kCardCheckShortcut,
                QStringLiteral("Certify the card pin by pin through a loopback plug"));
    auto* inputMonitor = addTool("Input Monitor...", "InputMonitorAction", kInputMonitorShortcut,
                                 QStringLiteral("Record the input lines over time"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MainForm::showContextMenu);
    connect(cardCheck, &QAction::triggered, this, &MainForm::cardCheckRequested);
    connect(inputMonitor, &QAction::triggered, this, &MainForm::inputMonitorRequested);
}

MainForm::~MainForm() {
    // The dialog's window goes before the behaviour it shows.
    delete dialog_;
}

// The window's actions, with their tooltips shown: a menu of Qt's own for the actions
// shows none.
void MainForm::showContextMenu(const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ContextMenu"));
    menu.setToolTipsVisible(true);
    menu.addActions(actions());
    menu.exec(mapToGlobal(at));
}

void MainForm::showCardNotice(const QString& notice) {
    auto* label = static_cast<QLabel*>(control(MainControl::CardNotice));
    label->setText(notice);
    label->show();
}

// The toggle's value changed: by a click, or by code setting the widget. Its own echo of
// a value the behaviour set is no change there.
void MainForm::onToggled(bool pressed) {
    if (pressed != logic_.check1Value()) {
        handle([this, pressed] { logic_.setCheck1Value(pressed); });
    }
}

// Every key reaches the key handler, as the address box's key event does; only Enter is
// swallowed, so that it locks instead of also reaching the box.
bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const int keyAscii =
            enter ? kEnterKey : (key->text().isEmpty() ? 0 : key->text().at(0).unicode());
        bool taken = false;
        handle([this, keyAscii, &taken] { taken = logic_.Text1KeyPress(keyAscii); });
        return taken;
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    event->accept();
    handle([this] { logic_.Form_Unload(); });
}

// --- The view -----------------------------------------------------------------------

std::u16string MainForm::controlText(MainControl box) const {
    return static_cast<const QLineEdit*>(control(box))->text().toStdU16String();
}

void MainForm::setControlText(MainControl id, std::u16string_view value) {
    const QString shown = QString::fromUtf16(value.data(), static_cast<qsizetype>(value.size()));
    QWidget* widget = control(id);
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        box->setText(shown);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(shown);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(shown);
        if (const auto* row = forms::mainFormLayout().find(id); row && row->autoSize) {
            label->adjustSize();
        }
    }
}

void MainForm::setControlEnabled(MainControl id, bool enabled) {
    control(id)->setEnabled(enabled);
}

void MainForm::setControlVisible(MainControl id, bool visible) {
    control(id)->setVisible(visible);
}

void MainForm::setToggleValue(MainControl toggle, bool pressed) {
    static_cast<QPushButton*>(control(toggle))->setChecked(pressed);
}

void MainForm::setFillStyle(MainControl shape, card::FillFlag style) {
    static_cast<toolkit::LedIndicator*>(control(shape))->setFillStyle(style);
}

void MainForm::setTimerEnabled(MainControl timer, bool enabled) {
    (timer == MainControl::Timer1 ? Timer1 : Timer2)->setEnabled(enabled);
}

void MainForm::showMessageBox(const forms::Message& message) {
    toolkit::HandlerScope::settleNow(); // the windows as the handler left them, under the box
    messages_.show(toolkit::messageFor(message));
}

forms::ClockReading MainForm::now() const {
    return toolkit::clockReading(QDateTime::currentDateTime());
}

forms::PropertiesView& MainForm::createSettingsDialog(forms::Properties& dialog) {
    dialog_ = new Properties(dialog, this, messages_);
    toolkit::centerOnScreen(*dialog_);
    return dialog_->view();
}

void MainForm::endProgram() {
    QCoreApplication::quit();
}
