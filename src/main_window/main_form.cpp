#include "main_window/main_form.h"

#include "card/address.h"
#include "card/auto_test.h"
#include "card/port_driver.h"
#include "settings_dialog/properties.h"
#include "toolkit/clock_text.h"
#include "toolkit/design.h"
#include "toolkit/gated_timer.h"
#include "toolkit/led_indicator.h"
#include "toolkit/message_service.h"
#include "toolkit/taskbar.h"
#include "toolkit/text.h"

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
#include <QTimer>

using card::Port;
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
    , driver_(driver)
    , messages_(messages) {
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
    connect(Timer1, &toolkit::GatedTimer::tick, this, &MainForm::Timer1Timer);
    connect(Timer2, &toolkit::GatedTimer::tick, this, &MainForm::Timer2Timer);
    // Setting the toggle from code raises its handler at once, nested, as a click does.
    connect(Check1, &QPushButton::toggled, this, &MainForm::Check1Click);
    connect(Command25, &QPushButton::clicked, this, &MainForm::Command25Click);
    connect(bitButtons_, &QButtonGroup::idClicked, this, &MainForm::BitButtonClick);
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

MainForm::~MainForm() = default;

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
    Label1 = new QLabel(QStringLiteral("KORVIX  CARD TESTER"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(designFont(text("Monotype Corsiva"), 20.25, true, true));
    QPalette orange = Label1->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 128, 0));
    Label1->setPalette(orange);
    Label1->move(toolkit::px(1200), toolkit::px(120));
    Label1->adjustSize();

    Label2 = new QLabel(QStringLiteral("Base Address"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twipsRect(240, 720, 975, 255));

    Label4 = new QLabel(QStringLiteral("Date --- Time"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(toolkit::px(2160), toolkit::px(720));
    Label4->adjustSize();
}

void MainForm::buildAddressRow() {
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(240, 1080, 1215, 360));
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setMaxLength(3);
    Text1->setFont(designFont(text("MS Sans Serif"), 9.75, true));
    Text1->setToolTip(QStringLiteral("Base Address value range: 300 - 31f"));

    Check1 = new QPushButton(QStringLiteral("Lock"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setCheckable(true);
    Check1->setGeometry(twipsRect(1680, 1080, 855, 375));
    Check1->setToolTip(QStringLiteral("Click to lock the base address"));

    cardNotice_ = new QLabel(this);
    cardNotice_->setObjectName(QStringLiteral("CardNotice"));
    cardNotice_->setGeometry(twipsRect(2640, 1080, 2775, 375));
    cardNotice_->setWordWrap(true);
    QPalette red = cardNotice_->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    cardNotice_->setPalette(red);
    cardNotice_->hide();
}

void MainForm::buildCredits() {
    // The credits sit beneath the port panels, as a label does beneath windowed controls.
    Label3 = new QLabel(QStringLiteral("Korvix Card Tester\nfor 8255 digital I/O cards\n\n"
                                       "Lock the base address,\nthen choose the port directions."),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(twipsRect(720, 2520, 4455, 2415));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label3->setWordWrap(true);
    Label3->setFont(designFont(text("Book Antiqua"), 15.75, true, true));
}

void MainForm::buildPortPanels() {
    bitButtons_ = new QButtonGroup(this);
    bitButtons_->setExclusive(false);
    buildOutputPanel(Port::A, QStringLiteral("Frame1"), 1560, QColor(255, 0, 0), 1, 1);
    buildOutputPanel(Port::B, QStringLiteral("Frame2"), 2760, QColor(0, 0, 255), 16, -1);
    buildOutputPanel(Port::C, QStringLiteral("Frame3"), 3960, QColor(0, 255, 0), 24, -1);
    buildInputPanel(Port::A, QStringLiteral("Frame4"), QStringLiteral("Text2"), 1680);
    buildInputPanel(Port::B, QStringLiteral("Frame5"), QStringLiteral("Text3"), 2880);
    buildInputPanel(Port::C, QStringLiteral("Frame6"), QStringLiteral("Text4"), 4080);
}

void MainForm::buildAutoTestButton() {
    Command25 = new QPushButton(text(card::kAutoTestCaption), this);
    Command25->setObjectName(QStringLiteral("Command25"));
    Command25->setGeometry(twipsRect(240, 5040, 5175, 375));
    Command25->setEnabled(false);
    Command25->hide();
}

namespace {

QString portCaption(Port port) {
    return QStringLiteral("Port ") + QChar(u'A' + static_cast<int>(port));
}

} // namespace

void MainForm::buildOutputPanel(Port port, const QString& name, int top, QColor colour,
                                int firstNumber, int numberStep) {
    PortWidgets& widgets = ports_[index(port)];
    widgets.output = new QGroupBox(portCaption(port), this);
    widgets.output->setObjectName(name);
    widgets.output->setGeometry(twipsRect(240, top, 5175, 975));
    widgets.output->hide();

    const QFont buttonFont = designFont(text("Arial Narrow"), 8.25);
    for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
        const int number = firstNumber + numberStep * bit;
        auto* led = new toolkit::LedIndicator(colour, widgets.output);
        led->setObjectName(QStringLiteral("Shape%1").arg(number));
        led->setGeometry(twipsRect(240 + 600 * bit, 360, 495, 135));
        widgets.leds[static_cast<std::size_t>(bit)] = led;

        auto* button = new QPushButton(QString::number(bit), widgets.output);
        button->setObjectName(QStringLiteral("Command%1").arg(number));
        button->setGeometry(twipsRect(240 + 600 * bit, 600, 495, 165));
        button->setFont(buttonFont);
        button->setEnabled(false);
        button->setFocusPolicy(Qt::TabFocus);
        bitButtons_->addButton(button, static_cast<int>(port) * card::kBitsPerPort + bit);
    }
}

void MainForm::buildInputPanel(Port port, const QString& name, const QString& displayName,
                               int top) {
    PortWidgets& widgets = ports_[index(port)];
    widgets.input = new QGroupBox(portCaption(port), this);
    widgets.input->setObjectName(name);
    widgets.input->setGeometry(twipsRect(1680, top, 2535, 735));
    widgets.input->hide();

    widgets.display = new QLineEdit(widgets.input);
    widgets.display->setObjectName(displayName);
    widgets.display->setGeometry(twipsRect(480, 240, 1575, 375));
    widgets.display->setReadOnly(true);
    widgets.display->setAlignment(Qt::AlignCenter);
    widgets.display->setFont(designFont(text("MS Sans Serif"), 9.75, true));
    QPalette paleGreen = widgets.display->palette();
    paleGreen.setColor(QPalette::Base, QColor(192, 255, 192));
    widgets.display->setPalette(paleGreen);
}

QString MainForm::addressText() const {
    return Text1->text();
}

void MainForm::showPortPanel(Port port, bool output) {
    ports_[index(port)].output->setVisible(output);
    ports_[index(port)].input->setVisible(!output);
}

void MainForm::showAutoTestButton() {
    Command25->setVisible(true);
}

void MainForm::hideCredits() {
    Label3->hide();
}

bool MainForm::isOutput(Port port) const {
    return !ports_[index(port)].output->isHidden();
}

void MainForm::showCardNotice(const QString& notice) {
    cardNotice_->setText(notice);
    cardNotice_->show();
}

// Every key reaches the key handler, as the address box's key event does; only Enter is
// swallowed, so that it locks instead of also reaching the box.
bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const int keyAscii =
            enter ? kEnterKey : (key->text().isEmpty() ? 0 : key->text().at(0).unicode());
        Text1KeyPress(keyAscii);
        return keyAscii == kEnterKey;
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, the dialog with it.
    if (dialog_) {
        dialog_->hide();
    }
    event->accept();
    QCoreApplication::quit();
}

// --- Address lock -----------------------------------------------------------------

bool MainForm::rumus(const QString& nilai) {
    if (const auto address = card::parseBaseAddress(toolkit::utf16View(nilai))) {
        fields_.BaseAddress = *address;
        return true;
    }
    messages_.show(toolkit::mainWindowMessage(text(card::kRangeMessage)));
    fields_.AddressError = -1;
    return false;
}

// The handler acts on the error flag, not on what rumus returned: the flag is what the
// window keeps, and clearing it is this handler's business. Unchecking the toggle from
// here runs the handler again, nested, which is how a failed lock unlocks.
void MainForm::Check1Click() {
    if (!Text1->text().isEmpty() && Check1->isChecked()) {
        Text1->setEnabled(false);
        Check1->setText(QStringLiteral("Unlocked"));
        rumus(Text1->text());
        if (fields_.AddressError == 0) {
            showSettingsDialog();
        }
        if (fields_.AddressError == -1) {
            fields_.AddressError = 0;
            Check1->setChecked(false); // runs this handler again, nested, to unlock
            Text1->clear();
            return;
        }
        const card::PortMap map = card::portMap(fields_.BaseAddress);
        fields_.PortA = map[Port::A];
        fields_.PortB = map[Port::B];
        fields_.PortC = map[Port::C];
        setBitButtonsEnabled(true);
        Command25->setEnabled(true);
        emit addressLocked(fields_.BaseAddress);
        return;
    }

    Check1->setChecked(false);
    Check1->setText(QStringLiteral("Locked"));
    Text1->setEnabled(true);
    setBitButtonsEnabled(false);
    Timer2->setEnabled(false);
    fields_.StepValue = -1;
    fields_.Direction = card::Direction::Plus;
    Timer2Timer(); // the reset tick
    Command25->setText(text(card::kAutoTestCaption));
    Command25->setEnabled(false);
    if (Text1->text().isEmpty() && fields_.PromptShown == 0) {
        messages_.show(toolkit::mainWindowMessage(QStringLiteral("Insert the address base!")));
        fields_.PromptShown = -1;
    }
}

void MainForm::Text1KeyPress(int KeyAscii) {
    if (KeyAscii != kEnterKey) {
        return;
    }
    Check1->setChecked(true); // a change runs the lock handler, nested
    fields_.PromptShown = -1;
    Check1Click();
}

void MainForm::Timer1Timer() {
    Label4->setText(toolkit::clockText(QDateTime::currentDateTime()));
    Label4->adjustSize();
    fields_.PromptShown = 0;
}

void MainForm::showSettingsDialog() {
    if (!dialog_) {
        dialog_ = new Properties(*this, this, driver_, messages_);
        connect(dialog_, &Properties::controlWordWritten, this,
                &MainForm::rewriteOutputsAfterModeSet);
        toolkit::centerOnScreen(*dialog_);
    }
    dialog_->hide();
    // Out of the task bar: in its state before it is mapped, and by message to the window
    // manager once it is, since a window manager clears the state when it is hidden.
    toolkit::keepOutOfTaskbar(*dialog_);
    dialog_->show();
    QTimer::singleShot(0, dialog_, [dialog = dialog_] { toolkit::keepOutOfTaskbar(*dialog); });
}

void MainForm::setBitButtonsEnabled(bool enabled) {
    for (QAbstractButton* button : bitButtons_->buttons()) {
        button->setEnabled(enabled);
    }
}

// --- Output bit panels ---------------------------------------------------------------

void MainForm::BitButtonClick(int id) {
    const auto port = static_cast<Port>(id / card::kBitsPerPort);
    toolkit::LedIndicator* led =
        ports_[index(port)].leds[static_cast<std::size_t>(id % card::kBitsPerPort)];
    led->setFillStyle(card::toggled(led->fillStyle()));
    runWriteRoutine(port);
}

void MainForm::WritePortA() {
    writeLedByte(Port::A);
}
void MainForm::WritePortB() {
    writeLedByte(Port::B);
}
void MainForm::WritePortC() {
    writeLedByte(Port::C);
}

void MainForm::runWriteRoutine(Port port) {
    static constexpr std::array<void (MainForm::*)(), card::kPortCount> kWriteRoutines{
        &MainForm::WritePortA, &MainForm::WritePortB, &MainForm::WritePortC};
    (this->*kWriteRoutines[index(port)])();
}

card::PortLeds MainForm::portLeds(Port port) const {
    card::PortLeds leds{};
    for (std::size_t bit = 0; bit < leds.size(); ++bit) {
        leds[bit] = ports_[index(port)].leds[bit]->fillStyle();
    }
    return leds;
}

void MainForm::setPortLeds(Port port, const card::PortLeds& leds) {
    for (std::size_t bit = 0; bit < leds.size(); ++bit) {
        ports_[index(port)].leds[bit]->setFillStyle(leds[bit]);
    }
}

void MainForm::writeLedByte(Port port) {
    fields_.LastResult = driver_.Out8255(fields_[port], card::portByte(portLeds(port)));
}

void MainForm::readPort(Port port) {
    fields_.LastResult = driver_.In8255(fields_[port]);
    ports_[index(port)].display->setText(
        QString::fromStdString(card::inputDisplayText(fields_.LastResult)));
}

void MainForm::rewriteOutputsAfterModeSet(std::int16_t cardBase) {
    // A mode-set word clears the 8255's output latches: put back what the LEDs show.
    if (cardBase != fields_.BaseAddress) {
        return;
    }
    for (Port port : card::kPorts) {
        if (isOutput(port)) {
            runWriteRoutine(port);
        }
    }
}

// --- Auto Test -------------------------------------------------------------------

std::uint8_t MainForm::outputByte(Port port) const {
    return static_cast<std::uint8_t>(card::portByte(portLeds(port)) & 0xFF);
}

void MainForm::stopAutoTest() {
    if (Timer2->isEnabled()) {
        Command25Click(); // the designed stop: the reset tick, then "Auto Test"
    }
}

void MainForm::rewriteCardState() {
    if (dialog_ && dialog_->fields().ControlWord != 0) {
        const std::int16_t cardBase = dialog_->fields().CardBase;
        fields_.LastResult =
            driver_.Out8255(card::portMap(cardBase).control, dialog_->fields().ControlWord);
        rewriteOutputsAfterModeSet(cardBase);
    }
}

void MainForm::Command25Click() {
    if (Timer2->isEnabled()) {
        Timer2->setEnabled(false);
        fields_.Direction = card::Direction::Plus;
        fields_.StepValue = -1;
        Timer2Timer(); // the reset tick
        Command25->setText(text(card::kAutoTestCaption));
        return;
    }
    fields_.Direction = card::Direction::Plus;
    Timer2->setEnabled(true);
    fields_.CounterMode = static_cast<std::int16_t>(~fields_.CounterMode);
}

void MainForm::Timer2Timer() {
    if (fields_.CounterMode == -1) {
        CounterTick();
    } else {
        PatternTick();
    }
}

void MainForm::CounterTick() {
    const card::Counter next = card::advanceCounter({fields_.StepValue, fields_.Direction});
    fields_.StepValue = next.step;
    fields_.Direction = next.direction;
    if (next.direction != card::Direction::None) {
        Command25->setText(QString::fromStdString(card::counterCaption(next)));
    }

    const card::PortLeds leds = card::counterLeds(fields_.StepValue);
    for (Port port : card::kPorts) {
        setPortLeds(port, leds);
    }
    for (Port port : card::kPorts) {
        if (isOutput(port)) {
            fields_.LastResult = driver_.Out8255(fields_[port], fields_.StepValue);
        } else {
            readPort(port);
        }
    }
}

void MainForm::PatternTick() {
    Command25->setText(text(card::kPatternCaption));
    card::PortLeds ac = card::kAllDark;
    card::PortLeds b = card::kAllDark;
    if (fields_.StepValue == -1) {
        fields_.StepValue = 0;
    } else {
        // One either/or: read as two tests in turn, "+" would become "-" and at once "+"
        // again, and the patterns would never alternate.
        const bool plus = fields_.Direction == card::Direction::Plus;
        ac = card::patternLeds(plus ? card::Phase::Plus : card::Phase::Minus);
        fields_.Direction = plus ? card::Direction::Minus : card::Direction::Plus;
        b = card::complement(ac);
    }
    setPortLeds(Port::A, ac);
    setPortLeds(Port::B, b);
    setPortLeds(Port::C, ac);
    for (Port port : card::kPorts) {
        if (isOutput(port)) {
            runWriteRoutine(port);
        } else {
            readPort(port);
        }
    }
}
