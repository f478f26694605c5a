#include "settings_dialog/properties.h"

#include "forms/controls.h"
#include "toolkit/form_builder.h"
#include "toolkit/handler_scope.h"
#include "toolkit/message_service.h"
#include "toolkit/window_manager.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

using forms::DialogControl;

Properties::Properties(forms::Properties& logic, QWidget* parent, toolkit::MessageService& messages)
    : QWidget(parent)
    , logic_(logic)
    , messages_(messages) {
    setObjectName(QStringLiteral("Properties"));
    // A tool window of the main one: no system menu, no close box, no task bar entry.
    toolkit::applyForm(*this, forms::propertiesLayout());
    controls_ = toolkit::buildControls<DialogControl, forms::kDialogControlCount>(
        *this, forms::propertiesLayout());
    connect(static_cast<QPushButton*>(control(DialogControl::Command1)), &QPushButton::clicked,
            this, [this] {
                const toolkit::HandlerScope handler;
                logic_.Command1Click();
            });
}

void Properties::closeEvent(QCloseEvent* event) {
    // OK is the only way out; the dialog goes with the main window at the program's end.
    event->ignore();
}

bool Properties::optionValue(DialogControl option) const {
    return static_cast<const QPushButton*>(control(option))->isChecked();
}

// The behaviour hides and shows the dialog on each run of the lock handler; the window
// follows only where it ends up, once the handler is done.
void Properties::setFormVisible(bool visible) {
    wanted_ = visible;
    toolkit::HandlerScope::whenSettled(this, [this] { settleVisibility(); });
}

void Properties::settleVisibility() {
    if (!wanted_) {
        hide();
        return;
    }
    if (isVisible()) {
        // Shown again: it comes back on top.
        raise();
        activateWindow();
        return;
    }
    // Out of the task bar: in its state before it is mapped, and by message to the window
    // manager once it is, since a window manager clears the state when it is hidden.
    toolkit::keepOutOfTaskbar(*this);
    show();
    QTimer::singleShot(0, this, [this] { toolkit::keepOutOfTaskbar(*this); });
}

void Properties::showMessageBox(const forms::Message& message) {
    toolkit::HandlerScope::settleNow(); // what was hidden before the box is hidden under it
    messages_.show(toolkit::messageFor(message));
}
