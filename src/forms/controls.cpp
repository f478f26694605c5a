/*
 * Turns control values into their designer names. The main window's names are built on the first
 * call and kept in a static array, the dialog's stand in a constant table, and both are indexed by
 * the enum value. The pointers returned stay good until the program ends.
 */
#include "forms/controls.h"

#include <array>
#include <string>

namespace forms {
namespace {

// Numbered controls come in runs; their names are made once.
std::array<std::string, kMainControlCount> mainNames() {
    std::array<std::string, kMainControlCount> names;
    const auto at = [&names](MainControl control) -> std::string& {
        return names[static_cast<std::size_t>(index(control))];
    };
    // Each run must stay consecutive in the enum: n = 3 gives Label1 + 2, which is Label3.
    for (int n = 1; n <= 4; ++n) {
        at(static_cast<MainControl>(index(MainControl::Label1) + n - 1)) =
            "Label" + std::to_string(n);
        at(static_cast<MainControl>(index(MainControl::Text1) + n - 1)) =
            "Text" + std::to_string(n);
    }
    at(MainControl::Check1) = "Check1";
    for (int n = 1; n <= 6; ++n) {
        at(static_cast<MainControl>(index(MainControl::Frame1) + n - 1)) =
            "Frame" + std::to_string(n);
    }
    for (int n = 1; n <= 25; ++n) {
        at(static_cast<MainControl>(index(MainControl::Command1) + n - 1)) =
            "Command" + std::to_string(n);
    }
    for (int n = 1; n <= 24; ++n) {
        at(shape(n)) = "Shape" + std::to_string(n);
    }
    at(MainControl::Timer1) = "Timer1";
    at(MainControl::Timer2) = "Timer2";
    at(MainControl::CardNotice) = "CardNotice";
    return names;
}

} // namespace

const char* controlName(MainControl control) {
    static const std::array<std::string, kMainControlCount> names = mainNames();
    return names[static_cast<std::size_t>(index(control))].c_str();
}

const char* controlName(DialogControl control) {
    // The order must follow DialogControl: Option1 has value 4 and is the fifth entry. A name left
    // out would still compile, shift those after it and leave the last pointer null.
    static constexpr std::array<const char*, kDialogControlCount> names{
        "Label1",  "Frame1",  "Frame2",  "Frame3",  "Option1", "Option2",
        "Option3", "Option4", "Option5", "Option6", "Command1"};
    return names[static_cast<std::size_t>(index(control))];
}

} // namespace forms
