/*
 * Builds the tables of the two windows row by row and hands each out by reference, made on the
 * first call and shared after that. The helpers append a port's frame and then its children, so
 * the order of the pushes is also the drawing order, and they take Tab indices from one counter
 * passed along by reference. A port's output and input panels take overlapping places and both
 * start hidden; showing one and hiding the other is how a direction appears on screen. Captions
 * are views of string literals, which last as long as the program.
 */
#include "forms/layout.h"

#include <array>

using card::Port;

namespace forms {
namespace {

// The default face of both windows: a row that names no font falls back to it.
constexpr Font kSansSerif{u"MS Sans Serif", 8.25};
constexpr Font kSansSerifBold{u"MS Sans Serif", 9.75, true};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kGreen{0, 255, 0};
// Indexed by a Port's numeric value and by the dialog's loop counter, so the order must match both
// the enumerators and kPairs.
constexpr std::array<std::u16string_view, 3> kPortCaptions{u"Port A", u"Port B", u"Port C"};
constexpr std::array<std::u16string_view, card::kBitsPerPort> kBitCaptions{u"0", u"1", u"2", u"3",
                                                                           u"4", u"5", u"6", u"7"};

using MainRow = ControlLayout<MainControl>;

// A port's bit panel: eight LEDs with a button under each, bit 0 leftmost.
void addOutputPanel(std::vector<MainRow>& rows, Port port, int top, Colour colour, int& tab) {
    // Each button takes one index from `tab` and the caller carries on from there. With Text1 and
    // Check1 at 0 and 1, port A's buttons get 2 to 9, B's 10 to 17 and C's 18 to 25.
    const MainControl frame = outputPanel(port);
    // Only the frame is marked hidden. Its children keep the default, so making the frame visible
    // is enough to bring them up.
    rows.push_back({.id = frame,
                    .kind = ControlKind::Frame,
                    .place = {240, top, 5175, 975},
                    .caption = kPortCaptions[static_cast<std::size_t>(port)],
                    .visible = false});
    for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
        // Steps of 600 leave 105 twips between cells 495 wide: bit 0 starts at 240, bit 7 at 240 +
        // 600 * 7 = 4440 and ends at 4935, inside the frame's 5175.
        rows.push_back({.id = led(port, bit),
                        .kind = ControlKind::Shape,
                        .parent = frame,
                        .place = {240 + 600 * bit, 360, 495, 135},
                        .fillColour = colour});
        // Uses the LED's left and width, which keeps each button under its own LED. It starts
        // disabled; MainForm enables the bit buttons on a lock and disables them on an unlock.
        rows.push_back({.id = bitButton(port, bit),
                        .kind = ControlKind::Command,
                        .parent = frame,
                        .place = {240 + 600 * bit, 600, 495, 165},
                        .caption = kBitCaptions[static_cast<std::size_t>(bit)],
                        .font = Font{u"Arial Narrow", 8.25},
                        .tabIndex = tab++,
                        .enabled = false});
    }
}

// A port's read-back panel: the byte read, complemented, in a pale green box.
void addInputPanel(std::vector<MainRow>& rows, Port port, int top, int& tab) {
    const MainControl frame = inputPanel(port);
    // Falls inside the place of the port's output panel: for port A 1680 to 4215 across and 1680
    // to 2415 down, against 240 to 5415 and 1560 to 2535. MainForm::showPortPanel keeps the two
    // from showing together.
    rows.push_back({.id = frame,
                    .kind = ControlKind::Frame,
                    .place = {1680, top, 2535, 735},
                    .caption = kPortCaptions[static_cast<std::size_t>(port)],
                    .visible = false});
    // Has no caption of its own, since MainForm::readPort fills in the text. The displays come
    // after all the bit buttons in the Tab order, at 26 to 28.
    rows.push_back({.id = display(port),
                    .kind = ControlKind::Display,
                    .parent = frame,
                    .place = {480, 240, 1575, 375},
                    .font = kSansSerifBold,
                    .backColour = Colour{192, 255, 192},
                    .align = Align::Centre,
                    .middle = true,
                    .tabIndex = tab++});
}

FormLayout<MainControl> makeMainForm() {
    FormLayout<MainControl> form{.caption = u"Korvix Card Tester (Alpha Version)",
                                 .size = {0, 0, 5700, 5580},
                                 .font = kSansSerif};
    std::vector<MainRow>& rows = form.controls;
    // Indices follow the order of the pushes, so moving or adding a row that takes one renumbers
    // those after it.
    int tab = 0;
    rows.push_back({.id = MainControl::Label1,
                    .kind = ControlKind::Label,
                    .place = {1200, 120, 3465, 495},
                    .caption = u"KORVIX  CARD TESTER",
                    .font = Font{u"Monotype Corsiva", 20.25, true, true},
                    .foreColour = Colour{255, 128, 0},
                    .autoSize = true});
    rows.push_back({.id = MainControl::Label2,
                    .kind = ControlKind::Label,
                    .place = {240, 720, 975, 255},
                    .caption = u"Base Address",
                    .middle = true});
    rows.push_back({.id = MainControl::Label4,
                    .kind = ControlKind::Label,
                    .place = {2160, 720, 420, 195},
                    .caption = u"Date --- Time", // until the clock's first tick
                    .autoSize = true});
    // Starts empty, and an empty box cannot lock: Check1Click takes its unlock path instead.
    rows.push_back({.id = MainControl::Text1,
                    .kind = ControlKind::TextBox,
                    .place = {240, 1080, 1215, 360},
                    .font = kSansSerifBold,
                    .align = Align::Centre,
                    .middle = true,
                    .toolTip = u"Base Address value range: 300 - 31f",
                    .tabIndex = tab++,
                    .maxLength = 3});
    // Starts unpressed, as MainForm's check1_ starts false. The two must agree, because
    // setCheck1Value ignores a value it already holds.
    rows.push_back({.id = MainControl::Check1,
                    .kind = ControlKind::Toggle,
                    .place = {1680, 1080, 855, 375},
                    .caption = u"Lock",
                    .toolTip = u"Click to lock the base address",
                    .tabIndex = tab++});
    // Not designed: says, for as long as the program runs, that no real card answers.
    rows.push_back({.id = MainControl::CardNotice,
                    .kind = ControlKind::Label,
                    .place = {2640, 1080, 2775, 375},
                    .foreColour = Colour{192, 0, 0},
                    .middle = true,
                    .wordWrap = true,
                    .visible = false});
    // The credits sit beneath the port panels, as a label does beneath windowed controls.
    // Until the directions are chosen they say what to do, and how the tools beside the
    // designed windows are reached: five lines are what the box holds in its face.
    rows.push_back({.id = MainControl::Label3,
                    .kind = ControlKind::Label,
                    .place = {720, 2520, 4455, 2415},
                    .caption = u"Lock the base address,\nthen choose the port directions.\n"
                               u"Card Check: Ctrl+Shift+K\nInput Monitor: Ctrl+Shift+M\n"
                               u"or right-click this window.",
                    .font = Font{u"Book Antiqua", 15.75, true, true},
                    .align = Align::Centre,
                    .wordWrap = true});
    // Tops are 1200 apart and a frame is 975 high, which leaves 225 twips between panels. The
    // input panels keep the same step, 120 lower.
    addOutputPanel(rows, Port::A, 1560, kRed, tab);
    addOutputPanel(rows, Port::B, 2760, kBlue, tab);
    addOutputPanel(rows, Port::C, 3960, kGreen, tab);
    addInputPanel(rows, Port::A, 1680, tab);
    addInputPanel(rows, Port::B, 2880, tab);
    addInputPanel(rows, Port::C, 4080, tab);
    // Two separate steps make this usable: the dialog's OK shows it and a lock enables it. It
    // takes the last index, 29.
    rows.push_back({.id = MainControl::Command25,
                    .kind = ControlKind::Command,
                    .place = {240, 5040, 5175, 375},
                    .caption = u"Auto Test",
                    .tabIndex = tab++,
                    .visible = false,
                    .enabled = false});
    rows.push_back({.id = MainControl::Timer1, .kind = ControlKind::Timer});
    // Starts disabled, in step with MainForm's timer2_, until Auto Test starts it. Timer1 above
    // keeps the enabled default, so the clock runs from the beginning.
    rows.push_back({.id = MainControl::Timer2, .kind = ControlKind::Timer, .enabled = false});
    return form;
}

using DialogRow = ControlLayout<DialogControl>;

FormLayout<DialogControl> makeProperties() {
    // With no close box, the dialog is left through its OK button, whose handler hides it.
    FormLayout<DialogControl> form{.caption = u"Korvix Card Setting",
                                   .size = {0, 0, 3030, 4320},
                                   .font = kSansSerif,
                                   .controlBox = false,
                                   .minButton = false,
                                   .inTaskbar = false};
    std::vector<DialogRow>& rows = form.controls;
    int tab = 0;
    rows.push_back({.id = DialogControl::Label1,
                    .kind = ControlKind::Label,
                    .place = {360, 0, 2265, 645},
                    .caption = u"Choose your Korvix Card Setting?",
                    .font = Font{u"Tahoma", 12, true, true},
                    .align = Align::Centre,
                    .middle = true,
                    .wordWrap = true});
    // One port's part of the dialog, with the options named by role because their numbers do not
    // tell it.
    struct Pair {
        DialogControl frame;
        int top;
        DialogControl output;
        DialogControl input;
    };
    for (std::size_t port = 0; port < 3; ++port) {
        // Port A's output is Option2 and its input Option1, while for B and C the lower number is
        // the output. Properties::Command1Click reads the same pairs, so a swap here must be made
        // there too. The frames step by 960, leaving 105 twips between them.
        static constexpr std::array<Pair, 3> kPairs{
            {{DialogControl::Frame1, 720, DialogControl::Option2, DialogControl::Option1},
             {DialogControl::Frame2, 1680, DialogControl::Option3, DialogControl::Option4},
             {DialogControl::Frame3, 2640, DialogControl::Option5, DialogControl::Option6}}};
        const Pair& pair = kPairs[port];
        rows.push_back({.id = pair.frame,
                        .kind = ControlKind::Frame,
                        .place = {120, pair.top, 2775, 855},
                        .caption = kPortCaptions[port]});
        // Selected from the start, so a port is an output unless the user picks the other button.
        // The parent matters beyond the position: options exclude each other within their frame,
        // so each port needs its own.
        rows.push_back({.id = pair.output,
                        .kind = ControlKind::Option,
                        .parent = pair.frame,
                        .place = {240, 280, 975, 375},
                        .caption = u"Output",
                        .tabIndex = tab++,
                        .value = true});
        rows.push_back({.id = pair.input,
                        .kind = ControlKind::Option,
                        .parent = pair.frame,
                        .place = {1560, 280, 975, 375},
                        .caption = u"Input",
                        .tabIndex = tab++});
    }
    // Last in the Tab order at 6, after two options for each of the three ports.
    rows.push_back({.id = DialogControl::Command1,
                    .kind = ControlKind::Command,
                    .place = {120, 3720, 2775, 495},
                    .caption = u"OK",
                    .font = Font{u"MS Sans Serif", 13.5, true},
                    .tabIndex = tab++});
    return form;
}

} // namespace

const FormLayout<MainControl>& mainFormLayout() {
    // Initialised once, even if several threads make the first call together. The reference, and
    // the row pointers that find returns, stay valid until static objects are destroyed at exit.
    static const FormLayout<MainControl> layout = makeMainForm();
    return layout;
}

const FormLayout<DialogControl>& propertiesLayout() {
    static const FormLayout<DialogControl> layout = makeProperties();
    return layout;
}

} // namespace forms
