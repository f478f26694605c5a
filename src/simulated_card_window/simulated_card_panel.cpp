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
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

using simulated::SimulatedCard;

class PinButton;

// The pins' box. It also keeps what it paints beneath its pins, and the pictures of each
// lamp over that, so that a pin can paint itself whole and opaque: pins with the same
// background (all of them, where the box's inside is plain) share one copy of it.
class PinsBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    void addPin(PinButton& pin) { pins_.push_back(&pin); }

    // A pin painted without its copy of the box's painting asks for it; the copies are
    // made once the event loop comes back, after the paint.
    void backdropsWanted();
    // The lamp as drawn over whatever is beneath.
    const QPixmap& lamp(bool high, bool enabled);
    // The lamp over the box's painting beneath a pin with that backdrop.
    const QPixmap& picture(int backdrop, bool high, bool enabled);
    const QImage& backdrop(int backdrop) const {
        return backdrops_[static_cast<std::size_t>(backdrop)];
    }
    void dropBackdrops();

protected:
    // Whatever changes how the box paints itself reaches it as one of these; a title set
    // from code sends none, but the title is never beneath a pin.
    void changeEvent(QEvent* event) override {
        QGroupBox::changeEvent(event);
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
        case QEvent::LayoutDirectionChange:
            dropBackdrops();
            break;
        case QEvent::ActivationChange:
            // Only a palette with colours of its own for an inactive window shows it.
            if (!palette().isEqual(QPalette::Active, QPalette::Inactive)) {
                dropBackdrops();
            }
            break;
        default:
            break;
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QGroupBox::resizeEvent(event);
        dropBackdrops();
    }

private:
    void makeBackdrops();
    static std::size_t look(bool high, bool enabled) {
        return (high ? 1U : 0U) | (enabled ? 2U : 0U);
    }

    std::vector<PinButton*> pins_;
    bool wanted_ = false;
    std::vector<QImage> backdrops_;
    std::vector<std::array<QPixmap, 4>> pictures_; // for each backdrop, made as first shown
    std::array<QPixmap, 4> lamps_;
    qreal lampsRatio_ = 0;
};

// One pin: a round lamp, lit when the pin is high.
//
// At every Auto Test tick a few pins change. Drawn as a round lamp over whatever is
// beneath, each change made the toolkit repaint the box around the pins (its frame and
// title laid out again) and antialias the circle again: more than the rest of the
// tester's work at that tick. So, once the box has given it a copy of its painting
// beneath it, a pin is opaque and paints one picture of its lamp over that copy; nothing
// behind it is repainted. Until then, and whenever the box's look or the pin's place
// changes, it is drawn over the box as any button is.
class PinButton final : public QAbstractButton {
public:
    explicit PinButton(PinsBox& box)
        : QAbstractButton(&box)
        , box_(box) {
        setFixedSize(22, 22);
        box.addPin(*this);
    }
    void setLevel(bool high) {
        if (high != high_) {
            high_ = high;
            update();
        }
    }
    bool level() const { return high_; }

    // The box's painting beneath the pin, as one of the box's backdrops; -1 for none.
    void setBackdrop(int backdrop) {
        // A pin drawn over the box already shows what its picture shows; one drawn from a
        // copy for another pixel ratio does not.
        if (backdrop >= 0 && std::exchange(repaintWithBackdrop_, false)) {
            update();
        }
        backdrop_ = backdrop;
        ratio_ = devicePixelRatioF();
        // Set here, after any polish by the style, which clears it for buttons.
        setAttribute(Qt::WA_OpaquePaintEvent, backdrop >= 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool enabled = isEnabled();
        if (backdrop_ >= 0 && ratio_ == devicePixelRatioF()) {
            painter.drawPixmap(0, 0, box_.picture(backdrop_, high_, enabled));
            return;
        }
        if (backdrop_ >= 0) {
            // Moved to a screen of another pixel ratio: the old copy, scaled, until the new
            // one is made.
            painter.drawImage(rect(), box_.backdrop(backdrop_));
            repaintWithBackdrop_ = true;
        }
        painter.drawPixmap(0, 0, box_.lamp(high_, enabled));
        box_.backdropsWanted();
    }
    void moveEvent(QMoveEvent* event) override {
        QAbstractButton::moveEvent(event);
        if (backdrop_ >= 0) {
            box_.dropBackdrops();
        }
    }

private:
    PinsBox& box_;
    bool high_ = false;
    int backdrop_ = -1;
    qreal ratio_ = 0;
    bool repaintWithBackdrop_ = false;
};

void PinsBox::backdropsWanted() {
    if (!wanted_) {
        wanted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { makeBackdrops(); }, Qt::QueuedConnection);
    }
}

void PinsBox::dropBackdrops() {
    for (PinButton* pin : pins_) {
        pin->setBackdrop(-1);
    }
    backdrops_.clear();
    pictures_.clear();
}

// Pictures are drawn in images and then made pixmaps: a pixmap that has been painted on
// keeps a paint engine of its own, some KiB each.
const QPixmap& PinsBox::lamp(bool high, bool enabled) {
    if (const qreal ratio = devicePixelRatioF(); ratio != lampsRatio_) {
        lampsRatio_ = ratio;
        const QSize size = pins_.empty() ? QSize(22, 22) : pins_.front()->size();
        for (unsigned i = 0; i < lamps_.size(); ++i) {
            QImage lamp(size * ratio, QImage::Format_ARGB32_Premultiplied);
            lamp.setDevicePixelRatio(ratio);
            lamp.fill(Qt::transparent);
            QPainter painter(&lamp);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen((i & 2) ? Qt::black : Qt::gray, 1));
            painter.setBrush((i & 1) ? QColor(255, 200, 0) : QColor(60, 60, 60));
            painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2));
            painter.end();
            lamps_[i] = QPixmap::fromImage(std::move(lamp));
        }
    }
    return lamps_[look(high, enabled)];
}

const QPixmap& PinsBox::picture(int backdrop, bool high, bool enabled) {
    QPixmap& picture = pictures_[static_cast<std::size_t>(backdrop)][look(high, enabled)];
    if (picture.isNull()) {
        QImage image = backdrops_[static_cast<std::size_t>(backdrop)].copy();
        QPainter painter(&image);
        painter.drawPixmap(0, 0, lamp(high, enabled));
        painter.end();
        picture = QPixmap::fromImage(std::move(image));
    }
    return picture;
}

// Through the toolkit's own rendering of the box without its pins, only the strips beneath
// the rows of pins, and of those only each pin's part is kept.
void PinsBox::makeBackdrops() {
    wanted_ = false;
    backdrops_.clear();
    pictures_.clear();
    const qreal ratio = devicePixelRatioF();
    std::vector<QRect> rows;
    for (const PinButton* pin : pins_) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [pin](const QRect& r) { return r.top() == pin->y(); });
        if (row == rows.end()) {
            rows.push_back(pin->geometry());
        } else {
            *row |= pin->geometry();
        }
    }
    for (const QRect& row : rows) {
        // Opaque, as the window's background is: a pin's picture is then copied to the
        // screen, not blended.
        QImage strip(row.size() * ratio, QImage::Format_RGB32);
        strip.setDevicePixelRatio(ratio);
        strip.fill(Qt::black);
        render(&strip, QPoint(), QRegion(row), QWidget::DrawWindowBackground);
        for (PinButton* pin : pins_) {
            if (pin->y() != row.top()) {
                continue;
            }
            QImage part =
                strip.copy(QRect((pin->pos() - row.topLeft()) * ratio, pin->size() * ratio));
            part.setDevicePixelRatio(ratio);
            auto same = std::find(backdrops_.begin(), backdrops_.end(), part);
            if (same == backdrops_.end()) {
                backdrops_.push_back(std::move(part));
                pictures_.emplace_back();
                same = backdrops_.end() - 1;
            }
            pin->setBackdrop(int(same - backdrops_.begin()));
        }
    }
}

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
        new PinsBox(QStringLiteral("Pins (lit = high; click an input to pull it low)"), this);
    pinsBox->setObjectName(QStringLiteral("Pins"));
    auto* grid = new QGridLayout(pinsBox);
    for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
        grid->addWidget(new QLabel(QString::number(bit), pinsBox), 0, bit + 1, Qt::AlignCenter);
    }
    for (int port = 0; port < card::kPortCount; ++port) {
        grid->addWidget(new QLabel(QStringLiteral("Port %1").arg(kPortNames[port]), pinsBox),
                        1 + 2 * port, 0);
        for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
            const auto index = static_cast<std::size_t>(port * card::kBitsPerPort + bit);
            auto* pin = new PinButton(*pinsBox);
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
    // The pins over the labels: a pin that changes is then checked against fewer
    // widgets above it before it is painted alone.
    for (PinButton* pin : pins_) {
        pin->raise();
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

// Only what changed is set again: at every Auto Test tick the card reports its writes,
// and most pins, every direction and the status stay as they were.
void SimulatedCardPanel::refresh() {
    if (jumper_->currentData().toInt() != card_.base()) {
        const QSignalBlocker quiet(jumper_); // shown, not chosen by the technician
        jumper_->setCurrentIndex(jumper_->findData(int(card_.base())));
    }
    // The plug as the card has it, also where the Card Check fitted it.
    if (const card::Plug plug = card_.plug(); !shownPlug_ || plug != *shownPlug_) {
        const QString text = QString::fromStdString(plug.text());
        if (cable_->currentData().toString() != text) {
            const QSignalBlocker quiet(cable_);
            if (cable_->findData(text) < 0) {
                cable_->addItem(QStringLiteral("Loopback %1").arg(text), text);
            }
            cable_->setCurrentIndex(cable_->findData(text));
        }
        shownPlug_ = plug;
    }
    const bool present = card_.present();
    for (int port = 0; port < card::kPortCount; ++port) {
        const Shown now{card_.pinLevels(port), card_.outputMask(port), present};
        Shown& shown = shown_[static_cast<std::size_t>(port)];
        if (shownValid_ && now == shown) {
            continue;
        }
        const bool directionsChanged =
            !shownValid_ || now.outputs != shown.outputs || now.present != shown.present;
        for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
            const auto index = static_cast<std::size_t>(port * card::kBitsPerPort + bit);
            pins_[index]->setLevel((now.levels >> bit) & 1);
            if (!directionsChanged) {
                continue;
            }
            const bool output = (now.outputs >> bit) & 1;
            pins_[index]->setEnabled(present && !output);
            pins_[index]->setToolTip(output
                                         ? QStringLiteral("Output: driven by the card")
                                         : QStringLiteral("Input: click to pull low or release"));
            directions_[index]->setText(!present ? QStringLiteral("-")
                                        : output ? QStringLiteral("out")
                                                 : QStringLiteral("in"));
        }
        shown = now;
    }
    const Status status{card_.base(), card_.controlRegister(), present};
    if (!shownValid_ || status != shownStatus_) {
        status_->setText(present
                             ? QStringLiteral("Card at %1 hex, control word %2 hex")
                                   .arg(hex(status.base), hex(status.control))
                             : QStringLiteral("No card present: reads give FF, writes are lost"));
        shownStatus_ = status;
    }
    shownValid_ = true;
}

void SimulatedCardPanel::placeBeside(QWidget& window) {
    // Opened by the program, not asked for: where it must cover some of the main window it
    // goes below it, so the main window stays usable; a click raises it.
    toolkit::placeNewWindow(*this, &window, toolkit::Stacking::UnderWhenCovering);
}
