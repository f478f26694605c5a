#pragma once

#include "forms/properties.h"
#include "forms/views.h"

#include <QWidget>

#include <array>

class QPushButton;

namespace toolkit {
class MessageService;
}

// The port settings dialog, a Qt view of the designed dialog's behaviour: the direction
// of each port, programmed into the 8255 as a mode 0 control word at base + 3. Hidden,
// never destroyed, after OK, so the choices stay from one showing to the next.
class Properties final : public QWidget, private forms::PropertiesView {
    Q_OBJECT
public:
    using Fields = forms::Properties::Fields;

    // A tool window of parent, the main window.
    Properties(forms::Properties& logic, QWidget* parent, toolkit::MessageService& messages);

    const Fields& fields() const { return logic_.fields(); }
    // What the behaviour drives.
    forms::PropertiesView& view() { return *this; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool optionValue(forms::DialogControl option) const override;
    void setFormVisible(bool visible) override;
    void showMessageBox(const forms::Message& message) override;
    void settleVisibility();

    QWidget* control(forms::DialogControl id) const {
        return static_cast<QWidget*>(controls_[static_cast<std::size_t>(forms::index(id))]);
    }

    forms::Properties& logic_;
    toolkit::MessageService& messages_;
    bool wanted_ = false; // shown, as the behaviour last asked
    // Built from the dialog's layout, by id.
    std::array<QObject*, forms::kDialogControlCount> controls_{};
};
