#pragma once

#include "forms/layout.h"
#include "win32_window/form.h"
#include "win32_window/text.h"

#include <string>
#include <vector>

namespace win32 {

// A control's id on Windows: its place in the designed table's numbering, past the ids
// Windows gives meanings of its own (IDOK, IDCANCEL...).
inline constexpr int kFirstControlId = 1000;
template <typename Id> constexpr int controlId(Id id) {
    return kFirstControlId + forms::index(id);
}

inline COLORREF colourRef(const forms::Colour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

inline FontPlan fontPlan(const forms::Font& font) {
    return {wide(font.family), font.points, font.bold, font.italic};
}

// The designed window's controls, in the table's order (bottom to top, a frame before
// what it holds), as the Win32 forms build them. Timers are not controls here.
template <typename Id> std::vector<ControlPlan> controlPlans(const forms::FormLayout<Id>& form) {
    std::vector<ControlPlan> plans;
    bool optionBefore = false;
    for (const forms::ControlLayout<Id>& row : form.controls) {
        ControlPlan plan;
        switch (row.kind) {
        case forms::ControlKind::Label:
            plan.kind = ControlKind::Label;
            break;
        case forms::ControlKind::TextBox:
            plan.kind = ControlKind::TextBox;
            break;
        case forms::ControlKind::Display:
            plan.kind = ControlKind::Display;
            break;
        case forms::ControlKind::Toggle:
            plan.kind = ControlKind::Toggle;
            break;
        case forms::ControlKind::Command:
            plan.kind = ControlKind::Command;
            break;
        case forms::ControlKind::Option:
            plan.kind = ControlKind::Option;
            break;
        case forms::ControlKind::Frame:
            plan.kind = ControlKind::Frame;
            break;
        case forms::ControlKind::Shape:
            plan.kind = ControlKind::Led;
            break;
        case forms::ControlKind::Timer:
            continue;
        }
        plan.id = controlId(row.id);
        plan.parent = row.parent ? controlId(*row.parent) : 0;
        plan.place = {row.place.left, row.place.top, row.place.width, row.place.height};
        plan.caption = wide(row.caption);
        if (row.font) {
            plan.font = fontPlan(*row.font);
        }
        if (row.foreColour) {
            plan.textColour = colourRef(*row.foreColour);
        }
        if (row.backColour) {
            plan.backColour = colourRef(*row.backColour);
        }
        if (row.fillColour) {
            plan.fillColour = colourRef(*row.fillColour);
        }
        plan.align = row.align == forms::Align::Centre ? Align::Centre : Align::Left;
        plan.middle = row.middle;
        plan.wordWrap = row.wordWrap;
        plan.tooltip = wide(row.toolTip);
        plan.maxLength = row.maxLength;
        plan.sizesItself = row.autoSize;
        plan.visible = row.visible;
        plan.enabled = row.enabled;
        plan.value = row.value;
        // Windows tabs along the order the controls were made, which is the table's Tab order.
        plan.tabStop = row.tabIndex.has_value();
        // The first option button of a run starts its group: one selected in each frame.
        const bool option = row.kind == forms::ControlKind::Option;
        plan.firstOption = option && !optionBefore;
        optionBefore = option;
        plans.push_back(std::move(plan));
    }
    return plans;
}

template <typename Id> FormPlan formSpec(const forms::FormLayout<Id>& form, HICON icon) {
    FormPlan plan;
    plan.title = wide(form.caption);
    // The designed outer size, as the client area: as on Linux, so that every designed
    // control fits whatever the frame's size.
    plan.clientSize = {0, 0, form.size.width, form.size.height};
    plan.font = fontPlan(form.font);
    plan.style = WS_CAPTION | (form.inTaskbar ? WS_OVERLAPPED : WS_POPUP);
    if (form.controlBox) {
        plan.style |= WS_SYSMENU;
    }
    if (form.minButton) {
        plan.style |= WS_MINIMIZEBOX;
    }
    if (form.maxButton) {
        plan.style |= WS_MAXIMIZEBOX;
    }
    plan.exStyle = form.inTaskbar ? 0 : WS_EX_DLGMODALFRAME;
    plan.icon = form.controlBox ? icon : nullptr;
    return plan;
}

} // namespace win32
