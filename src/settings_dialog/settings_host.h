#pragma once

#include "card/encoding.h"

#include <QString>

// What the settings dialog needs of the main window, and nothing more: the address text
// it parses again, and the panels and the button it switches when OK is pressed.
class SettingsHost {
public:
    SettingsHost() = default;
    virtual ~SettingsHost() = default;
    SettingsHost(const SettingsHost&) = delete;
    SettingsHost& operator=(const SettingsHost&) = delete;

    virtual QString addressText() const = 0;
    // Shows the port's bit panel and hides its read-back display, or the reverse, in
    // that order.
    virtual void showPortPanel(card::Port port, bool output) = 0;
    virtual void showAutoTestButton() = 0;
    virtual void hideCredits() = 0;
};
