/*
 * Builds a window's frame and controls from constant layout tables measured in twips. applyForm()
 * sets up the window itself, and buildControls() walks the rows, has buildControl() make each
 * object, and then links the Tab order. Objects are owned through Qt parents, so the returned
 * array only refers to them and they go with the window. A control's parent is looked up in that
 * same array while it fills, which makes the order of the rows matter.
 */
#pragma once

#include "forms/controls.h"
#include "forms/layout.h"
#include "toolkit/design.h"
#include "toolkit/design_label.h"
#include "toolkit/gated_timer.h"
#include "toolkit/led_indicator.h"
#include "toolkit/window_manager.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace toolkit {

inline QString qtText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline QColor qtColour(const forms::Colour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}
// Position and size are rounded separately: left 100 and width 100 twips become 7 and 7, a right
// edge at 14, though 200 twips alone round to 13.
inline QRect qtRect(const forms::Twips& place) {
    return twipsRect(place.left, place.top, place.width, place.height);
}
// The designed face where it is installed, else its near match.
inline QFont qtFont(const forms::Font& font) {
    return designFont(qtText(font.family), font.points, font.bold, font.italic);
}

// The window's caption, its fixed size and its font, and the buttons of its frame: a
// window out of the task bar is a tool window of the one it belongs to.
template <typename Id> void applyForm(QWidget& window, const forms::FormLayout<Id>& form) {
    // setWindowFlags() hides a window that is already shown, so a form is applied before showing
    // it. The flags are gathered first and set in one call for the same reason.
    Qt::WindowFlags flags = form.inTaskbar ? Qt::WindowFlags(Qt::Window)
                                           : Qt::WindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    flags |= Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint;
    if (form.controlBox) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (form.minButton) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (form.maxButton) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    window.setWindowFlags(flags);
    setFrameHints(window, {form.controlBox, form.minButton, form.maxButton});
    window.setWindowTitle(qtText(form.caption));
    window.setFixedSize(px(form.size.width), px(form.size.height));
    window.setFont(qtFont(form.font));
}

// One control of a designed window, in its parent, as its row says.
template <typename Id>
QObject* buildControl(QWidget& window, QWidget* parent, const forms::ControlLayout<Id>& row) {
    using forms::ControlKind;
    QWidget* widget = nullptr;
    const QString caption = qtText(row.caption);
    switch (row.kind) {
    // A timer has no place, font or Tab stop, so it returns before the shared widget steps. It
    // belongs to the window even where its row names a parent.
    case ControlKind::Timer: {
        auto* timer =
            new GatedTimer(QString::fromLatin1(forms::controlName(row.id)), row.enabled, &window);
        return timer;
    }
    case ControlKind::Label: {
        auto* label = new DesignLabel(caption, parent);
        // Set before the size is worked out below, since text taken for markup would be measured
        // as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((row.align == forms::Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft) |
                            (row.middle ? Qt::AlignVCenter : Qt::AlignTop));
        label->setWordWrap(row.wordWrap);
        if (row.foreColour) {
            QPalette palette = label->palette();
            // Without a colour group this sets the disabled colour too, so the label keeps its
            // designed colour when disabled.
            palette.setColor(QPalette::WindowText, qtColour(*row.foreColour));
            label->setPalette(palette);
        }
        widget = label;
        break;
    }
    case ControlKind::TextBox:
    case ControlKind::Display: {
        auto* box = new QLineEdit(caption, parent);
        box->setReadOnly(row.kind == ControlKind::Display);
        if (row.align == forms::Align::Centre) {
            box->setAlignment(Qt::AlignCenter);
        }
        // A length of 0 or less leaves the line edit's own limit. A caption longer than the limit
        // is cut to it here.
        if (row.maxLength > 0) {
            box->setMaxLength(row.maxLength);
        }
        if (row.backColour) {
            QPalette palette = box->palette();
            palette.setColor(QPalette::Base, qtColour(*row.backColour));
            box->setPalette(palette);
        }
        widget = box;
        break;
    }
    case ControlKind::Toggle:
    case ControlKind::Command:
    case ControlKind::Option: {
        auto* button = new QPushButton(caption, parent);
        if (row.kind != ControlKind::Command) {
            button->setCheckable(true);
            // Option buttons are exclusive within their frame.
            button->setAutoExclusive(row.kind == ControlKind::Option);
            // Comes last: a button that is not checkable ignores it, and an auto-exclusive one
            // clears the sibling checked before it, so of two options set under one parent the
            // later row wins.
            button->setChecked(row.value);
        } else if (row.parent) {
            // A bit button takes no focus from a click: it stays where it was while bits
            // are flipped.
            button->setFocusPolicy(Qt::TabFocus);
        }
        widget = button;
        break;
    }
    case ControlKind::Frame:
        widget = new QGroupBox(caption, parent);
        break;
    case ControlKind::Shape:
        // The indicator starts dark, so this colour shows only once its fill style is set to lit.
        widget = new LedIndicator(row.fillColour ? qtColour(*row.fillColour) : QColor(Qt::black),
                                  parent);
        break;
    }
    widget->setObjectName(QString::fromLatin1(forms::controlName(row.id)));
    // Has to precede the sizing below: adjustSize() measures the caption in the font the widget
    // has by then.
    if (row.font) {
        widget->setFont(qtFont(*row.font));
    }
    if (!row.toolTip.empty()) {
        widget->setToolTip(qtText(row.toolTip));
    }
    // Only the corner of the place is used here; its width and height give way to the widget's own
    // size hint.
    if (row.autoSize) {
        widget->move(px(row.place.left), px(row.place.top));
        widget->adjustSize();
    } else {
        widget->setGeometry(qtRect(row.place));
    }
    if (!row.enabled) {
        widget->setEnabled(false);
    }
    if (!row.visible) {
        // An explicit hide is remembered, so the control stays hidden when its window is shown.
        widget->hide();
    }
    return widget;
}

// Every control of a designed window, in its table's order, with its Tab order; the
// first in it has the focus. Returned by id; a timer is a GatedTimer, the rest widgets.
template <typename Id, std::size_t Count>
std::array<QObject*, Count> buildControls(QWidget& window, const forms::FormLayout<Id>& form) {
    // Slots start null, and one stays null if no row carries its id. Each id's index has to be
    // below Count, as the lookup does not check it.
    std::array<QObject*, Count> built{};
    const auto at = [&built](Id id) -> QObject*& {
        return built[static_cast<std::size_t>(forms::index(id))];
    };
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const forms::ControlLayout<Id>& row : form.controls) {
        // A parent's row has to come before its children's: until then its slot is null and the
        // child would be made without a parent. The cast is unchecked, so the parent must be a
        // widget, not a timer.
        QWidget* parent = row.parent ? static_cast<QWidget*>(at(*row.parent)) : &window;
        at(row.id) = buildControl(window, parent, row);
        // The same unchecked cast applies here, so a timer's row must carry no Tab index.
        if (row.tabIndex) {
            tabOrder.emplace_back(*row.tabIndex, static_cast<QWidget*>(at(row.id)));
        }
    }
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Links neighbours pairwise, so the indices may have gaps: 5, 1 and 3 sort to 1, 3, 5 and give
    // the links 1 to 3 and 3 to 5.
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    }
    if (!tabOrder.empty()) {
        // The window is normally not shown yet; Qt remembers the choice and gives the focus when
        // it appears.
        tabOrder.front().second->setFocus();
    }
    return built;
}

} // namespace toolkit
