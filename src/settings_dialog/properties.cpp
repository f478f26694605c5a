#include "settings_dialog/properties.h"

#include "card/address.h"
#include "card/port_driver.h"
#include "settings_dialog/settings_host.h"
#include "toolkit/design.h"
#include "toolkit/message_service.h"
#include "toolkit/text.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using card::Port;
using toolkit::designFont;
using toolkit::twipsRect;

Properties::Properties(SettingsHost& host, QWidget* parent, card::PortDriver& driver,
                       toolkit::MessageService& messages)
    // A tool window of the main one: no system menu, no close box, no task bar entry.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , host_(host)
    , driver_(driver)
    , messages_(messages) {
    setObjectName(QStringLiteral("Properties"));
    setWindowTitle(QStringLiteral("Korvix Card Setting"));
    setFixedSize(toolkit::px(3030), toolkit::px(4320));
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));

    auto* label = new QLabel(QStringLiteral("Choose your Korvix Card Setting?"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(twipsRect(360, 0, 2265, 645));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(designFont(QStringLiteral("Tahoma"), 12, true, true));

    const auto addFrame = [this](const QString& name, const QString& caption, int top) {
        auto* frame = new QGroupBox(caption, this);
        frame->setObjectName(name);
        frame->setGeometry(twipsRect(120, top, 2775, 855));
        return frame;
    };
    QGroupBox* frame1 = addFrame(QStringLiteral("Frame1"), QStringLiteral("Port A"), 720);
    Option2 = addOption(frame1, QStringLiteral("Option2"), QStringLiteral("Output"), 240, true);
    Option1 = addOption(frame1, QStringLiteral("Option1"), QStringLiteral("Input"), 1560, false);
    QGroupBox* frame2 = addFrame(QStringLiteral("Frame2"), QStringLiteral("Port B"), 1680);
    Option3 = addOption(frame2, QStringLiteral("Option3"), QStringLiteral("Output"), 240, true);
    Option4 = addOption(frame2, QStringLiteral("Option4"), QStringLiteral("Input"), 1560, false);
    QGroupBox* frame3 = addFrame(QStringLiteral("Frame3"), QStringLiteral("Port C"), 2640);
    Option5 = addOption(frame3, QStringLiteral("Option5"), QStringLiteral("Output"), 240, true);
    Option6 = addOption(frame3, QStringLiteral("Option6"), QStringLiteral("Input"), 1560, false);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(120, 3720, 2775, 495));
    Command1->setFont(designFont(QStringLiteral("MS Sans Serif"), 13.5, true));
    connect(Command1, &QPushButton::clicked, this, &Properties::Command1Click);
}

QPushButton* Properties::addOption(QWidget* frame, const QString& name, const QString& caption,
                                   int left, bool selected) {
    // Option buttons in button style: exclusive within their frame.
    auto* option = new QPushButton(caption, frame);
    option->setObjectName(name);
    option->setGeometry(twipsRect(left, 280, 975, 375));
    option->setCheckable(true);
    option->setAutoExclusive(true);
    option->setChecked(selected);
    return option;
}

void Properties::closeEvent(QCloseEvent* event) {
    // OK is the only way out; the dialog goes with the main window at the program's end.
    event->ignore();
}

bool Properties::rumus(const QString& nilai) {
    if (const auto address = card::parseBaseAddress(toolkit::utf16View(nilai))) {
        fields_.CardBase = *address;
        return true;
    }
    messages_.show(toolkit::dialogMessage(QString::fromLatin1(card::kRangeMessage)));
    fields_.AddressError = -1;
    return false;
}

// Two passes in a fixed order, outputs first and inputs after, with the Auto Test button
// shown between them, exactly as the panels were always switched: each port is handled
// by whichever of its two buttons is selected.
void Properties::Command1Click() {
    card::ControlWordBits& bits = fields_.bits;
    const auto showOutput = [this](Port port, bool output) { host_.showPortPanel(port, output); };
    if (Option2->isChecked()) {
        showOutput(Port::A, true);
        bits.PaIn = 0;
    }
    if (Option3->isChecked()) {
        showOutput(Port::B, true);
        bits.PbIn = 0;
    }
    if (Option5->isChecked()) {
        showOutput(Port::C, true);
        bits.PcLowerIn = 0;
        bits.PcUpperIn = 0;
    }
    host_.showAutoTestButton();
    if (Option1->isChecked()) {
        showOutput(Port::A, false);
        bits.PaIn = 1;
    }
    if (Option4->isChecked()) {
        showOutput(Port::B, false);
        bits.PbIn = 1;
    }
    if (Option6->isChecked()) {
        showOutput(Port::C, false);
        bits.PcLowerIn = 1;
        bits.PcUpperIn = 1;
    }
    hide();
    host_.hideCredits();

    bits.GroupAMode0 = 0;
    bits.GroupAMode1 = 0;
    bits.ModeSetFlag = 1;
    fields_.ControlWord = card::controlWord(bits);

    if (rumus(host_.addressText())) {
        fields_.LastResult =
            driver_.Out8255(card::portMap(fields_.CardBase).control, fields_.ControlWord);
        emit controlWordWritten(fields_.CardBase);
    }
}
