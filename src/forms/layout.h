#pragma once

#include "forms/controls.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace forms {

// The two windows as they were designed, written once: every front end builds its
// windows from these tables. Places and sizes are in twips (1/1440 inch) and fonts in
// points, as designed; each front end converts them at its screen's DPI.

// A place within the parent: the window's client area, or the frame that holds it.
struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Twips&) const = default;
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// A font by the designed face's name.
struct Font {
    std::u16string_view family{};
    double points = 8.25;
    bool bold = false;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

enum class ControlKind : std::uint8_t {
    Label,
    TextBox,
    Display, // a read-only text box
    Toggle,  // a check box in button style: pressed or not
    Command, // a command button
    Option,  // an option button in button style, exclusive within its frame
    Frame,   // hiding a frame hides what it holds
    Shape,   // a rectangle indicator: outlined, filled in its fill colour while lit
    Timer,   // 500 ms; not drawn
};

enum class Align : std::uint8_t { Left, Centre };

template <typename Id> struct ControlLayout {
    Id id{};
    ControlKind kind = ControlKind::Label;
    std::optional<Id> parent{}; // a frame, or none for the window itself
    Twips place{};
    std::u16string_view caption{}; // a text box's text
    std::optional<Font> font{};    // none: the window's
    std::optional<Colour> foreColour{};
    std::optional<Colour> backColour{};
    std::optional<Colour> fillColour{}; // a shape's while lit
    Align align = Align::Left;
    // A label's or a text box's lines in the middle of its height, not from its top.
    bool middle = false;
    bool wordWrap = false;
    // A label as wide and high as its caption: only its place's left and top count.
    bool autoSize = false;
    std::u16string_view toolTip{};
    // Its place in the Tab order, from 0; none for what never takes the focus.
    std::optional<int> tabIndex{};
    int maxLength = 0; // a text box's; 0: no limit
    bool visible = true;
    bool enabled = true;
    bool value = false; // a toggle pressed, an option selected
};

template <typename Id> struct FormLayout {
    std::u16string_view caption{};
    // The designed outer size; the Qt windows take it as their client area's.
    Twips size{};
    Font font{};            // what every control has unless it says
    bool controlBox = true; // the system menu and the close box
    bool minButton = true;
    bool maxButton = false;
    bool inTaskbar = true;
    // Bottom to top: a control is drawn over those before it, and a frame comes before
    // what it holds.
    std::vector<ControlLayout<Id>> controls{};

    // The control's row; null for an id the window lacks.
    const ControlLayout<Id>* find(Id id) const {
        for (const ControlLayout<Id>& control : controls) {
            if (control.id == id) {
                return &control;
            }
        }
        return nullptr;
    }
};

// The keys that open the tools beside the designed windows from the main window, as its
// credits panel and its context menu name them.
inline constexpr const char* kCardCheckShortcut = "Ctrl+Shift+K";
inline constexpr const char* kInputMonitorShortcut = "Ctrl+Shift+M";

const FormLayout<MainControl>& mainFormLayout();
const FormLayout<DialogControl>& propertiesLayout();

} // namespace forms
