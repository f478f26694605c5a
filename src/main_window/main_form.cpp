#include "main_window/main_form.h"

#include "card/address.h"
#include "card/auto_test.h"
#include "card/port_driver.h"
#include "forms/controls.h"
#include "settings_dialog/properties.h"
#include "toolkit/clock_text.h"
#include "toolkit/design.h"
#include "toolkit/gated_timer.h"
#include "toolkit/led_indicator.h"
#include "toolkit/message_service.h"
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
#include <QPushButton>

using card::Port;
using forms::MainControl;
using toolkit::designFont;
using toolkit::twipsRect;

namespace {

constexpr int kEnterKey = 13;

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

} // namespace

MainForm::MainForm(card::PortDriver& driver, toolkit::MessageService& messages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , messages_(messages)
    , logic_(*this, driver) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Korvix Card Tester (Alpha Version)"));
    setFixedSize(toolkit::px(5700), toolkit::px(5580));
    setFont(designFont(text("MS Sans Serif"), 8.25)); // what every control has unless it says
    {
        // The application's own default is a face this window never shows.
        const toolkit::ApplicationFontWhile building(font());
        buildControls();
    }

    Timer1 = new toolkit::GatedTimer(QStringLiteral("Timer1"), true, this);
    Timer2 = new toolkit::GatedTimer(QStringLiteral("Timer2"), false, this);
    connect(Timer1, &toolkit::GatedTimer::tick, this, [this] { logic_.Timer1Timer(); });
    connect(Timer2, &toolkit::GatedTimer::tick, this, [this] { logic_.Timer2Timer(); });
    connect(Check1, &QPushButton::toggled, this, &MainForm::onToggled);
    connect(static_cast<QPushButton*>(control(MainControl::Command25)), &QPushButton::clicked, this,
            [this] { logic_.click(MainControl::Command25); });
    connect(bitButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { logic_.click(static_cast<MainControl>(id)); });
    Text1->installEventFilter(this);

    auto* cardCheck = new QAction(QStringLiteral("Card Check..."), this);
    cardCheck->setObjectName(QStringLiteral("CardCheckAction"));
    cardCheck->setShortcut(QKeySequence(QString::fromLatin1(kCardCheckShortcut)));
    cardCheck->setShortcutContext(Qt::WindowShortcut);
    addAction(cardCheck);
    auto* inputMonitor = new QAction(QStringLiteral("Input Monitor..."), this);
    inputMonitor->setObjectName(QStringLiteral("InputMonitorAction"));
    inputMonitor->setShortcut(QKeySequence(QString::fromLatin1(kInputMonitorShortcut)));
    inputMonitor->setShortcutContext(Qt::WindowShortcut);
    addAction(inputMonitor);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(cardCheck, &QAction::triggered, this, &MainForm::cardCheckRequested);
    connect(inputMonitor, &QAction::triggered, this, &MainForm::inputMonitorRequested);
}

MainForm::~MainForm() {
    // The dialog's window goes before the behaviour it shows.
    delete dialog_;
}

void MainForm::add(MainControl id, QWidget* widget) {
    widget->setObjectName(QString::fromLatin1(forms::controlName(id)));
    controls_[static_cast<std::size_t>(forms::index(id))] = widget;
}

void MainForm::buildControls() {
    buildHeader();
    buildAddressRow();
    buildCredits();
    buildPortPanels();
    buildAutoTestButton();
    setTabOrder(Text1, Check1);
    Text1->setFocus();
}

void MainForm::buildHeader() {
    auto* label1 = new QLabel(QStringLiteral("KORVIX  CARD TESTER"), this);
    add(MainControl::Label1, label1);
    label1->setFont(designFont(text("Monotype Corsiva"), 20.25, true, true));
    QPalette orange = label1->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 128, 0));
    label1->setPalette(orange);
    label1->move(toolkit::px(1200), toolkit::px(120));
    label1->adjustSize();

    auto* label2 = new QLabel(QStringLiteral("Base Address"), this);
    add(MainControl::Label2, label2);
    label2->setGeometry(twipsRect(240, 720, 975, 255));

    auto* label4 = new QLabel(QStringLiteral("Date --- Time"), this);
    add(MainControl::Label4, label4);
    label4->move(toolkit::px(2160), toolkit::px(720));
    label4->adjustSize();
}

void MainForm::buildAddressRow() {
    Text1 = new QLineEdit(this);
    add(MainControl::Text1, Text1);
    Text1->setGeometry(twipsRect(240, 1080, 1215, 360));
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setMaxLength(3);
    Text1->setFont(designFont(text("MS Sans Serif"), 9.75, true));
    Text1->setToolTip(QStringLiteral("Base Address value range: 300 - 31f"));

    Check1 = new QPushButton(QStringLiteral("Lock"), this);
    add(MainControl::Check1, Check1);
    Check1->setCheckable(true);
    Check1->setGeometry(twipsRect(1680, 1080, 855, 375));
    Check1->setToolTip(QStringLiteral("Click to lock the base address"));

    cardNotice_ = new QLabel(this);
    add(MainControl::CardNotice, cardNotice_);
    cardNotice_->setGeometry(twipsRect(2640, 1080, 2775, 375));
    cardNotice_->setWordWrap(true);
    QPalette red = cardNotice_->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    cardNotice_->setPalette(red);
    cardNotice_->hide();
    // A window opened later leaves the address row in sight where it can.
    toolkit::keepUncovered(*Text1);
    toolkit::keepUncovered(*Check1);
    toolkit::keepUncovered(*cardNotice_);
}

void MainForm::buildCredits() {
    // The credits sit beneath the port panels, as a label does beneath windowed controls.
    auto* label3 =
        new QLabel(QStringLiteral("Korvix Card Tester\nfor 8255 digital I/O cards\n\n"
                                  "Lock the base address,\nthen choose the port directions."),
                   this);
    add(MainControl::Label3, label3);
    label3->setGeometry(twipsRect(720, 2520, 4455, 2415));
    label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label3->setWordWrap(true);
    label3->setFont(designFont(text("Book Antiqua"), 15.75, true, true));
}

void MainForm::buildPortPanels() {
    bitButtons_ = new QButtonGroup(this);
    bitButtons_->setExclusive(false);
    buildOutputPanel(Port::A, MainControl::Frame1, 1560, QColor(255, 0, 0));
    buildOutputPanel(Port::B, MainControl::Frame2, 2760, QColor(0, 0, 255));
    buildOutputPanel(Port::C, MainControl::Frame3, 3960, QColor(0, 255, 0));
    buildInputPanel(Port::A, 1680);
    buildInputPanel(Port::B, 2880);
    buildInputPanel(Port::C, 4080);
}

void MainForm::buildAutoTestButton() {
    auto* command25 = new QPushButton(text(card::kAutoTestCaption), this);
    add(MainControl::Command25, command25);
    command25->setGeometry(twipsRect(240, 5040, 5175, 375));
    command25->setEnabled(false);
    command25->hide();
}

namespace {

QString portCaption(Port port) {
    return QStringLiteral("Port ") + QChar(u'A' + static_cast<int>(port));
}

} // namespace

void MainForm::buildOutputPanel(Port port, MainControl frame, int top, QColor colour) {
    auto* panel = new QGroupBox(portCaption(port), this);
    add(frame, panel);
    panel->setGeometry(twipsRect(240, top, 5175, 975));
    panel->hide();

    const QFont buttonFont = designFont(text("Arial Narrow"), 8.25);
    for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
        auto* led = new toolkit::LedIndicator(colour, panel);
        add(forms::led(port, bit), led);
        led->setGeometry(twipsRect(240 + 600 * bit, 360, 495, 135));

        auto* button = new QPushButton(QString::number(bit), panel);
        add(forms::bitButton(port, bit), button);
        button->setGeometry(twipsRect(240 + 600 * bit, 600, 495, 165));
        button->setFont(buttonFont);
        button->setEnabled(false);
        button->setFocusPolicy(Qt::TabFocus);
        bitButtons_->addButton(button, forms::index(forms::bitButton(port, bit)));
    }
}

void MainForm::buildInputPanel(Port port, int top) {
    auto* panel = new QGroupBox(portCaption(port), this);
    add(forms::inputPanel(port), panel);
    panel->setGeometry(twipsRect(1680, top, 2535, 735));
    panel->hide();

    auto* display = new QLineEdit(panel);
    add(forms::display(port), display);
    display->setGeometry(twipsRect(480, 240, 1575, 375));
    display->setReadOnly(true);
    display->setAlignment(Qt::AlignCenter);
    display->setFont(designFont(text("MS Sans Serif"), 9.75, true));
    QPalette paleGreen = display->palette();
    paleGreen.setColor(QPalette::Base, QColor(192, 255, 192));
    display->setPalette(paleGreen);
}

void MainForm::showCardNotice(const QString& notice) {
    cardNotice_->setText(notice);
    cardNotice_->show();
}

// The toggle's value changed: by a click, or by code setting the widget. Its own echo of
// a value the behaviour set is no change there.
void MainForm::onToggled(bool pressed) {
    if (pressed != logic_.check1Value()) {
        logic_.setCheck1Value(pressed);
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
        return logic_.Text1KeyPress(keyAscii);
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    event->accept();
    logic_.Form_Unload();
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
        if (id == MainControl::Label4) {
            label->adjustSize(); // the clock sizes itself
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
