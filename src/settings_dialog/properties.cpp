#include "settings_dialog/properties.h"

#include "forms/controls.h"
#include "toolkit/design.h"
#include "toolkit/message_service.h"
#include "toolkit/taskbar.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using forms::DialogControl;
using toolkit::designFont;
using toolkit::twipsRect;

Properties::Properties(forms::Properties& logic, QWidget* parent, toolkit::MessageService& messages)
    // A tool window of the main one: no system menu, no close box, no task bar entry.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , logic_(logic)
    , messages_(messages) {
    setObjectName(QStringLiteral("Properties"));
    setWindowTitle(QStringLiteral("Korvix Card Setting"));
    setFixedSize(toolkit::px(3030), toolkit::px(4320));
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));

    auto* label = new QLabel(QStringLiteral("Choose your Korvix Card Setting?"), this);
    add(DialogControl::Label1, label);
    label->setGeometry(twipsRect(360, 0, 2265, 645));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(designFont(QStringLiteral("Tahoma"), 12, true, true));

    const auto addFrame = [this](DialogControl id, const QString& caption, int top) {
        auto* frame = new QGroupBox(caption, this);
        add(id, frame);
        frame->setGeometry(twipsRect(120, top, 2775, 855));
        return frame;
    };
    QGroupBox* frame1 = addFrame(DialogControl::Frame1, QStringLiteral("Port A"), 720);
    addOption(frame1, DialogControl::Option2, QStringLiteral("Output"), 240, true);
    addOption(frame1, DialogControl::Option1, QStringLiteral("Input"), 1560, false);
    QGroupBox* frame2 = addFrame(DialogControl::Frame2, QStringLiteral("Port B"), 1680);
    addOption(frame2, DialogControl::Option3, QStringLiteral("Output"), 240, true);
    addOption(frame2, DialogControl::Option4, QStringLiteral("Input"), 1560, false);
    QGroupBox* frame3 = addFrame(DialogControl::Frame3, QStringLiteral("Port C"), 2640);
    addOption(frame3, DialogControl::Option5, QStringLiteral("Output"), 240, true);
    addOption(frame3, DialogControl::Option6, QStringLiteral("Input"), 1560, false);

    auto* command1 = new QPushButton(QStringLiteral("OK"), this);
    add(DialogControl::Command1, command1);
    command1->setGeometry(twipsRect(120, 3720, 2775, 495));
    command1->setFont(designFont(QStringLiteral("MS Sans Serif"), 13.5, true));
    connect(command1, &QPushButton::clicked, this, [this] { logic_.Command1Click(); });
}

void Properties::add(DialogControl id, QWidget* widget) {
    widget->setObjectName(QString::fromLatin1(forms::controlName(id)));
    controls_[static_cast<std::size_t>(forms::index(id))] = widget;
}

QPushButton* Properties::addOption(QWidget* frame, DialogControl id, const QString& caption,
                                   int left, bool selected) {
    // Option buttons in button style: exclusive within their frame.
    auto* option = new QPushButton(caption, frame);
    add(id, option);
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

bool Properties::optionValue(DialogControl option) const {
    return static_cast<const QPushButton*>(control(option))->isChecked();
}

void Properties::setFormVisible(bool visible) {
    if (!visible) {
        hide();
        return;
    }
    // Out of the task bar: in its state before it is mapped, and by message to the window
    // manager once it is, since a window manager clears the state when it is hidden.
    toolkit::keepOutOfTaskbar(*this);
    show();
    QTimer::singleShot(0, this, [this] { toolkit::keepOutOfTaskbar(*this); });
}

void Properties::showMessageBox(const forms::Message& message) {
    messages_.show(toolkit::messageFor(message));
}
