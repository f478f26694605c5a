#pragma once

#include "card/encoding.h"

#include <cstdint>

namespace forms {

// The main window's controls by their designer names. The values are dense, so a front
// end can keep its widgets in an array, and stable, so they serve as control IDs.
enum class MainControl : std::uint8_t {
    Label1,
    Label2,
    Label3,
    Label4,
    Text1,
    Text2,
    Text3,
    Text4,
    Check1,
    Frame1,
    Frame2,
    Frame3,
    Frame4,
    Frame5,
    Frame6,
    Command1,
    Command2,
    Command3,
    Command4,
    Command5,
    Command6,
    Command7,
    Command8,
    Command9,
    Command10,
    Command11,
    Command12,
    Command13,
    Command14,
    Command15,
    Command16,
    Command17,
    Command18,
    Command19,
    Command20,
    Command21,
    Command22,
    Command23,
    Command24,
    Command25,
    Shape1,
    Shape2,
    Shape3,
    Shape4,
    Shape5,
    Shape6,
    Shape7,
    Shape8,
    Shape9,
    Shape10,
    Shape11,
    Shape12,
    Shape13,
    Shape14,
    Shape15,
    Shape16,
    Shape17,
    Shape18,
    Shape19,
    Shape20,
    Shape21,
    Shape22,
    Shape23,
    Shape24,
    Timer1,
    Timer2,
    // Not a designed control: where the window says that no real card is answering.
    CardNotice,
};
inline constexpr int kMainControlCount = static_cast<int>(MainControl::CardNotice) + 1;

// The port settings dialog's controls.
enum class DialogControl : std::uint8_t {
    Label1,
    Frame1,
    Frame2,
    Frame3,
    Option1,
    Option2,
    Option3,
    Option4,
    Option5,
    Option6,
    Command1,
};
inline constexpr int kDialogControlCount = static_cast<int>(DialogControl::Command1) + 1;

constexpr int index(MainControl control) {
    return static_cast<int>(control);
}
constexpr int index(DialogControl control) {
    return static_cast<int>(control);
}

// Command<n> and Shape<n> by designer number, 1 to 24 (Command25 is the Auto Test).
constexpr MainControl command(int number) {
    return static_cast<MainControl>(index(MainControl::Command1) + number - 1);
}
constexpr MainControl shape(int number) {
    return static_cast<MainControl>(index(MainControl::Shape1) + number - 1);
}

// The designer number of a bit's LED and button: port A counts 1..8 from bit 0, port B
// 16..9 and port C 24..17.
constexpr int designerNumber(card::Port port, int bit) {
    switch (port) {
    case card::Port::A:
        return 1 + bit;
    case card::Port::B:
        return 16 - bit;
    case card::Port::C:
        break;
    }
    return 24 - bit;
}

struct PortBit {
    card::Port port;
    int bit;
    bool operator==(const PortBit&) const = default;
};
// The port and bit a designer number 1..24 serves.
constexpr PortBit portBit(int number) {
    if (number <= 8) {
        return {card::Port::A, number - 1};
    }
    if (number <= 16) {
        return {card::Port::B, 16 - number};
    }
    return {card::Port::C, 24 - number};
}

constexpr MainControl bitButton(card::Port port, int bit) {
    return command(designerNumber(port, bit));
}
constexpr MainControl led(card::Port port, int bit) {
    return shape(designerNumber(port, bit));
}
constexpr bool isBitButton(MainControl control) {
    return control >= MainControl::Command1 && control <= MainControl::Command24;
}
constexpr int numberOf(MainControl commandOrShape) {
    const int i = index(commandOrShape);
    return i >= index(MainControl::Shape1) ? i - index(MainControl::Shape1) + 1
                                           : i - index(MainControl::Command1) + 1;
}

// A port's bit panel (Frame1..3), its read-back panel (Frame4..6) and the display in it
// (Text2..4).
constexpr MainControl outputPanel(card::Port port) {
    return static_cast<MainControl>(index(MainControl::Frame1) + static_cast<int>(port));
}
constexpr MainControl inputPanel(card::Port port) {
    return static_cast<MainControl>(index(MainControl::Frame4) + static_cast<int>(port));
}
constexpr MainControl display(card::Port port) {
    return static_cast<MainControl>(index(MainControl::Text2) + static_cast<int>(port));
}

} // namespace forms

namespace forms {

// The designer name of a control: "Command17", "Shape9", "Option6".
const char* controlName(MainControl control);
const char* controlName(DialogControl control);

} // namespace forms
