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

inline FontSpec fontSpec(const forms::Font& font) {
    return {wide(font.family), font.points, font.bold, font.italic};
}

// The designed window's controls, in the table's order (bottom to top, a frame before
// what it holds), as the Win32 forms build them. Timers are not controls here.
template <typename Id> std::vector<ControlSpec> controlSpecs(const forms::FormLayout<Id>& form) {
    std::vector<ControlSpec> specs;
    bool optionBefore = false;
    for (const forms::ControlLayout<Id>& row : form.controls) {
        ControlSpec spec;
        switch (row.kind) {
        case forms::ControlKind::Label:
            spec.kind = ControlKind::Label;
            break;
        case forms::ControlKind::TextBox:
            spec.kind = ControlKind::TextBox;
            break;
        case forms::ControlKind::Display:
            spec.kind = ControlKind::Display;
            break;
        case forms::ControlKind::Toggle:
            spec.kind = ControlKind::Toggle;
            break;
        case forms::ControlKind::Command:
            spec.kind = ControlKind::Command;
            break;
        case forms::ControlKind::Option:
            spec.kind = ControlKind::Option;
            break;
        case forms::ControlKind::Frame:
            spec.kind = ControlKind::Frame;
            break;
        case forms::ControlKind::Shape:
            spec.kind = ControlKind::Led;
            break;
        case forms::ControlKind::Timer:
            continue;
        }
        spec.id = controlId(row.id);
        spec.parent = row.parent ? controlId(*row.parent) : 0;
        spec.place = {row.place.left, row.place.top, row.place.width, row.place.height};
        spec.caption = wide(row.caption);
        if (row.font) {
            spec.font = fontSpec(*row.font);
        }
        if (row.foreColour) {
            spec.textColour = colourRef(*row.foreColour);
        }
        if (row.backColour) {
            spec.backColour = colourRef(*row.backColour);
        }
        if (row.fillColour) {
            spec.fillColour = colourRef(*row.fillColour);
        }
        spec.align = row.align == forms::Align::Centre ? Align::Centre : Align::Left;
        spec.middle = row.middle;
        spec.wordWrap = row.wordWrap;
        spec.tooltip = wide(row.toolTip);
        spec.maxLength = row.maxLength;
        spec.sizesItself = row.autoSize;
        spec.visible = row.visible;
        spec.enabled = row.enabled;
        spec.value = row.value;
        // Windows tabs along the order the controls were made, which is the table's Tab order.
        spec.tabStop = row.tabIndex.has_value();
        // The first option button of a run starts its group: one selected in each frame.
        const bool option = row.kind == forms::ControlKind::Option;
        spec.firstOption = option && !optionBefore;
        optionBefore = option;
        specs.push_back(std::move(spec));
    }
    return specs;
}

template <typename Id> FormSpec formSpec(const forms::FormLayout<Id>& form, HICON icon) {
    FormSpec spec;
    spec.title = wide(form.caption);
    // The designed outer size, as the client area: as on Linux, so that every designed
    // control fits whatever the frame's size.
    spec.clientSize = {0, 0, form.size.width, form.size.height};
    spec.font = fontSpec(form.font);
    spec.style = WS_CAPTION | (form.inTaskbar ? WS_OVERLAPPED : WS_POPUP);
    if (form.controlBox) {
        spec.style |= WS_SYSMENU;
    }
    if (form.minButton) {
        spec.style |= WS_MINIMIZEBOX;
    }
    if (form.maxButton) {
        spec.style |= WS_MAXIMIZEBOX;
    }
    spec.exStyle = form.inTaskbar ? 0 : WS_EX_DLGMODALFRAME;
    spec.icon = form.controlBox ? icon : nullptr;
    return spec;
}

} // namespace win32
