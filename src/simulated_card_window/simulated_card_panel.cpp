#include "simulated_card_window/simulated_card_panel.h"

#include "card/address.h"
#include "card/hex_text.h"
#include "card/lines.h"
#include "card/plug.h"
#include "toolkit/plain_text.h"
#include "toolkit/window_placement.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using simulated::SimulatedCard;

// One pin: a round lamp, lit when the pin is high.
class PinButton final : public QAbstractButton {
public:
    explicit PinButton(QWidget* parent)
        : QAbstractButton(parent) {
        setFixedSize(22, 22);
    }
    void setLevel(bool high) {
        if (high != high_) {
            high_ = high;
            update();
        }
    }
    bool level() const { return high_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(isEnabled() ? Qt::black : Qt::gray, 1));
        painter.setBrush(high_ ? QColor(255, 200, 0) : QColor(60, 60, 60));
        painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }

private:
    bool high_ = false;
};

namespace {

const char* const kPortNames[] = {"A", "B", "C"};

QString hex(int value) {
    return QString::fromStdString(card::hexText(static_cast<unsigned>(value)));
}

} // namespace

SimulatedCardPanel::SimulatedCardPanel(SimulatedCard& card, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , card_(card) {
    setObjectName(QStringLiteral("SimulatedCardPanel"));
    setWindowTitle(QStringLiteral("Korvix Simulated Card"));
    setAttribute(Qt::WA_ShowWithoutActivating); // the window it opens beside keeps the focus
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildPins());
    layout->addWidget(buildWiringAndFaults());
    layout->addWidget(buildSignals());
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("CardStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    toolkit::plainTextLabels(*this);
    connectWiringAndFaults();
    // Redrawn from the event loop, not inside the card call that changed it: that call
    // holds the one lock every driver call passes, which the Input Monitor's sampling
    // must not wait on for a redraw.
    card_.setOnChange([this] {
        if (!refreshPending_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    refreshPending_ = false;
                    refresh();
                },
                Qt::QueuedConnection);
        }
    });
    refresh();
}

QWidget* SimulatedCardPanel::buildPins() {
    auto* pinsBox =
        new QGroupBox(QStringLiteral("Pins (lit = high; click an input to pull it low)"), this);
    auto* grid = new QGridLayout(pinsBox);
    for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
        grid->addWidget(new QLabel(QString::number(bit), pinsBox), 0, bit + 1, Qt::AlignCenter);
    }
    for (int port = 0; port < card::kPortCount; ++port) {
        grid->addWidget(new QLabel(QStringLiteral("Port %1").arg(kPortNames[port]), pinsBox),
                        1 + 2 * port, 0);
        for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
            const auto index = static_cast<std::size_t>(port * card::kBitsPerPort + bit);
            auto* pin = new PinButton(pinsBox);
            const QString name = QString::fromStdString(card::lineName(int(index)));
            pin->setObjectName(QStringLiteral("Pin") + name);
            connect(pin, &QAbstractButton::clicked, this, [this, port, bit] {
                card_.driveInput(port, bit, !card_.drivenHigh(port, bit));
            });
            auto* direction = new QLabel(pinsBox);
            direction->setObjectName(QStringLiteral("Dir") + name);
            grid->addWidget(pin, 1 + 2 * port, bit + 1, Qt::AlignCenter);
            grid->addWidget(direction, 2 + 2 * port, bit + 1, Qt::AlignCenter);
            pins_[index] = pin;
            directions_[index] = direction;
        }
    }
    return pinsBox;
}

QWidget* SimulatedCardPanel::buildWiringAndFaults() {
    auto* box = new QGroupBox(QStringLiteral("Wiring and faults"), this);
    auto* form = new QFormLayout(box);
    cable_ = new QComboBox(box);
    cable_->setObjectName(QStringLiteral("Cable"));
    cable_->addItem(QStringLiteral("No cable"), QString());
    for (const char* plug : card::kOfferedPlugs) {
        cable_->addItem(QStringLiteral("Loopback %1").arg(QLatin1String(plug)),
                        QLatin1String(plug));
    }
    // Where outputs fight on a net, low wins on most cards; some have high win.
    auto* highWins = new QCheckBox(QStringLiteral("high wins"), box);
    highWins->setObjectName(QStringLiteral("HighWins"));
    highWins->setToolTip(QStringLiteral("Outputs fighting on a net: high wins, not low"));
    connect(highWins, &QCheckBox::toggled, this, [this](bool on) { card_.setHighWins(on); });
    form->addRow(QStringLiteral("Wiring"), cable_);
    form->addRow(QStringLiteral("Fights"), highWins);

    fault_ = new QComboBox(box);
    fault_->setObjectName(QStringLiteral("Fault"));
    fault_->addItem(QStringLiteral("None"), int(SimulatedCard::FaultKind::None));
    fault_->addItem(QStringLiteral("Bit stuck high"), int(SimulatedCard::FaultKind::StuckHigh));
    fault_->addItem(QStringLiteral("Bit stuck low"), int(SimulatedCard::FaultKind::StuckLow));
    fault_->addItem(QStringLiteral("Bit shorted to the next"),
                    int(SimulatedCard::FaultKind::ShortedNeighbours));
    fault_->addItem(QStringLiteral("No card present"), int(SimulatedCard::FaultKind::NoCard));
    // The faults the Card Check finds besides the plain stuck and shorted lines.
    fault_->addItem(QStringLiteral("Output stage stuck low"),
                    int(SimulatedCard::FaultKind::OutputStuckLow));
    fault_->addItem(QStringLiteral("Slow line (500 us)"), int(SimulatedCard::FaultKind::SlowLine));
    fault_->addItem(QStringLiteral("Intermittent (5 % of reads)"),
                    int(SimulatedCard::FaultKind::Intermittent));
    fault_->addItem(QStringLiteral("Port dead"), int(SimulatedCard::FaultKind::DeadPort));
    fault_->addItem(QStringLiteral("Latches kept at a mode set"),
                    int(SimulatedCard::FaultKind::LatchesKept));
    fault_->addItem(QStringLiteral("No card, the bus echoes"),
                    int(SimulatedCard::FaultKind::EchoingBus));
    form->addRow(QStringLiteral("Fault"), fault_);
    faultPort_ = new QComboBox(box);
    faultPort_->setObjectName(QStringLiteral("FaultPort"));
    faultPort_->addItems(
        {QStringLiteral("Port A"), QStringLiteral("Port B"), QStringLiteral("Port C")});
    faultBit_ = new QSpinBox(box);
    faultBit_->setObjectName(QStringLiteral("FaultBit"));
    faultBit_->setRange(0, card::kBitsPerPort - 1);
    auto* where = new QWidget(box);
    auto* whereLayout = new QHBoxLayout(where);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    whereLayout->addWidget(faultPort_);
    whereLayout->addWidget(new QLabel(QStringLiteral("bit"), where));
    whereLayout->addWidget(faultBit_);
    form->addRow(QStringLiteral("at"), where);
    faultPort_->setEnabled(false); // until a fault needs a place
    faultBit_->setEnabled(false);

    jumper_ = new QComboBox(box);
    jumper_->setObjectName(QStringLiteral("JumperBase"));
    for (int base = card::kFirstBase; base <= card::kLastBase; ++base) {
        jumper_->addItem(hex(base), base);
    }
    jumper_->setCurrentIndex(jumper_->findData(int(card_.base())));
    form->addRow(QStringLiteral("Card jumpered at"), jumper_);
    return box;
}

// Signals for the Input Monitor to watch: a square wave, and a switch that bounces.
QWidget* SimulatedCardPanel::buildSignals() {
    auto* box = new QGroupBox(QStringLiteral("Signals on an input"), this);
    auto* form = new QFormLayout(box);
    signalLine_ = new QComboBox(box);
    signalLine_->setObjectName(QStringLiteral("SignalLine"));
    for (int line = 0; line < card::kLines; ++line) {
        signalLine_->addItem(QString::fromStdString(card::lineName(line)), line);
    }
    form->addRow(QStringLiteral("Line"), signalLine_);
    squarePeriod_ = new QSpinBox(box);
    squarePeriod_->setObjectName(QStringLiteral("SquarePeriod"));
    squarePeriod_->setRange(1, 10000);
    squarePeriod_->setValue(100);
    squarePeriod_->setSuffix(QStringLiteral(" ms"));
    auto* square = new QPushButton(QStringLiteral("Square wave"), box);
    square->setObjectName(QStringLiteral("SquareWave"));
    square->setCheckable(true);
    square_ = square;
    auto* row = new QWidget(box);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(squarePeriod_);
    rowLayout->addWidget(square);
    form->addRow(QStringLiteral("Period"), row);
    auto* press = new QPushButton(QStringLiteral("Switch (hold to press)"), box);
    press->setObjectName(QStringLiteral("BouncingSwitch"));
    switch_ = press;
    form->addRow(QStringLiteral("Bouncing switch"), press);
    connect(square, &QPushButton::toggled, this, &SimulatedCardPanel::applySquareWave);
    connect(squarePeriod_, &QSpinBox::valueChanged, this, &SimulatedCardPanel::applySquareWave);
    connect(signalLine_, &QComboBox::currentIndexChanged, this,
            &SimulatedCardPanel::applySquareWave);
    connect(press, &QPushButton::pressed, this,
            [this] { card_.pressSwitch(signalLine_->currentData().toInt(), true); });
    connect(press, &QPushButton::released, this,
            [this] { card_.pressSwitch(signalLine_->currentData().toInt(), false); });
    return box;
}

void SimulatedCardPanel::applySquareWave() {
    card_.setSquareWave(signalLine_->currentData().toInt(),
                        square_->isChecked() ? squarePeriod_->value() * 1000 : 0);
}

void SimulatedCardPanel::connectWiringAndFaults() {
    connect(cable_, &QComboBox::currentIndexChanged, this, [this] {
        const card::OrRefused<card::Plug> plug =
            card::Plug::parse(cable_->currentData().toString().toStdString());
        card_.setPlug(plug ? *plug : card::Plug());
    });
    connect(fault_, &QComboBox::currentIndexChanged, this, &SimulatedCardPanel::applyFault);
    connect(faultPort_, &QComboBox::currentIndexChanged, this, &SimulatedCardPanel::applyFault);
    connect(faultBit_, &QSpinBox::valueChanged, this, &SimulatedCardPanel::applyFault);
    connect(jumper_, &QComboBox::currentIndexChanged, this,
            [this] { card_.setBase(static_cast<std::int16_t>(jumper_->currentData().toInt())); });
}

SimulatedCardPanel::~SimulatedCardPanel() {
    card_.setOnChange(nullptr);
}

void SimulatedCardPanel::applyFault() {
    const auto kind = static_cast<SimulatedCard::FaultKind>(fault_->currentData().toInt());
    using Kind = SimulatedCard::FaultKind;
    const bool placed = kind == Kind::StuckHigh || kind == Kind::StuckLow ||
                        kind == Kind::ShortedNeighbours || kind == Kind::OutputStuckLow ||
                        kind == Kind::SlowLine || kind == Kind::Intermittent;
    faultPort_->setEnabled(placed || kind == Kind::DeadPort);
    faultBit_->setEnabled(placed);
    faultBit_->setMaximum(kind == SimulatedCard::FaultKind::ShortedNeighbours ? 6 : 7);
    card_.setFault({kind, card::lineOf(card::kPorts[std::size_t(faultPort_->currentIndex())],
                                       faultBit_->value())});
}

void SimulatedCardPanel::refresh() {
    if (jumper_->currentData().toInt() != card_.base()) {
        const QSignalBlocker quiet(jumper_); // shown, not chosen by the technician
        jumper_->setCurrentIndex(jumper_->findData(int(card_.base())));
    }
    // The plug as the card has it, also where the Card Check fitted it.
    const QString plug = QString::fromStdString(card_.plug().text());
    if (cable_->currentData().toString() != plug) {
        const QSignalBlocker quiet(cable_);
        if (cable_->findData(plug) < 0) {
            cable_->addItem(QStringLiteral("Loopback %1").arg(plug), plug);
        }
        cable_->setCurrentIndex(cable_->findData(plug));
    }
    for (int port = 0; port < card::kPortCount; ++port) {
        const std::uint8_t levels = card_.pinLevels(port);
        const std::uint8_t outputs = card_.outputMask(port);
        for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
            const auto index = static_cast<std::size_t>(port * card::kBitsPerPort + bit);
            const bool output = (outputs >> bit) & 1;
            pins_[index]->setLevel((levels >> bit) & 1);
            pins_[index]->setEnabled(card_.present() && !output);
            pins_[index]->setToolTip(output
                                         ? QStringLiteral("Output: driven by the card")
                                         : QStringLiteral("Input: click to pull low or release"));
            directions_[index]->setText(!card_.present() ? QStringLiteral("-")
                                        : output         ? QStringLiteral("out")
                                                         : QStringLiteral("in"));
        }
    }
    status_->setText(card_.present()
                         ? QStringLiteral("Card at %1 hex, control word %2 hex")
                               .arg(hex(card_.base()), hex(card_.controlRegister()))
                         : QStringLiteral("No card present: reads give FF, writes are lost"));
}

void SimulatedCardPanel::placeBeside(QWidget& window) {
    // Opened by the program, not asked for: where it must cover some of the main window it
    // goes below it, so the main window stays usable; a click raises it.
    toolkit::placeNewWindow(*this, &window, toolkit::Stacking::UnderWhenCovering);
}
