// korvix-card-tester.exe: the designed main window and settings dialog on Windows, on
// the vendor's 8255.dll or, without it, on the simulated card.
#include "card/guarded_driver.h"
#include "card/plug.h"
#include "card_access/card_access.h"
#include "commands/command_line.h"
#include "driver/fallback_driver.h"
#include "driver/real_card.h"
#include "driver/windows_text.h"
#include "forms/views.h"
#include "simulated_card/simulated_card.h"
#include "win32_app/safe_search.h"
#include "win32_window/beat.h"
#include "win32_window/form.h"
#include "win32_window/main_window.h"
#include "win32_window/message_box.h"

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kProgramName = L"Korvix Card Tester";

// As the C runtime split the command line (shell32's CommandLineToArgvW would cost the
// start-up a library and all it loads).
std::vector<std::string> arguments() {
    std::vector<std::string> result;
    for (int i = 1; i < __argc; ++i) {
        result.push_back(driver::utf8(__wargv[i]));
    }
    return result;
}

// The way to the card the windows use: the driver library when it loads, the simulated
// card when it does not (or with --simulated), and in front of both the guard of the
// card's address window. What the user must know about the card is shown once the
// running handler is done.
class TesterCard {
public:
    explicit TesterCard(bool simulatedOnly)
        : access_(simulatedOnly ? card_access::Card::Simulated
                                : card_access::Card::RealElseSimulated,
                  std::make_unique<driver::RealCard>())
        , guarded_(access_.driver(), [this](const std::string& text) { notice(text); })
        , simulatedOnly_(simulatedOnly) {
        // A loopback plug fitted, so an Auto Test on an output port shows on its partner.
        access_.simulatedCard()->setPlug(*card::Plug::parse(card::kDefaultPlug));
        // Called inside the driver call that chose the simulated card: it only posts.
        access_.onFallback([this](const std::string& reason) {
            const std::string text =
                driver::simulatedCardNotice(reason, access_.simulatedCard()->base());
            win32::post([this, text] {
                showNotice(driver::kSimulatedCardLabel);
                notice(text);
            });
        });
    }

    card::PortDriver& driver() { return guarded_; }

    void attach(win32::MainWindow& window) {
        window_ = &window;
        window.onBaseLocked([this](std::int16_t base) { access_.setBase(base); });
        if (simulatedOnly_) {
            showNotice(driver::kSimulatedOnlyLabel);
        }
    }

private:
    void showNotice(const char* label) {
        if (window_) {
            window_->showCardNotice(driver::wide(label));
        }
    }

    void notice(const std::string& text) {
        win32::postBox(window_ ? window_->handle() : nullptr,
                       {driver::wide(text), kProgramName, win32::BoxIcon::Warning});
    }

    card_access::CardAccess access_;
    card::GuardedDriver guarded_;
    bool simulatedOnly_;
    win32::MainWindow* window_ = nullptr;
};

int usage(const std::string& problem) {
    const std::string text =
        (problem.empty() ? std::string() : problem + "\n\n") +
        "korvix-card-tester.exe [--simulated]\n\nThe headless commands (check, monitor, --help, "
        "--version) are the console program's: korvix-card-tester.com, in the same folder. "
        "The Card Check and Input Monitor windows are not built on Windows yet.";
    win32::showBox(nullptr,
                   {driver::wide(text), kProgramName,
                    problem.empty() ? win32::BoxIcon::Information : win32::BoxIcon::Warning});
    return problem.empty() ? 0 : kExitUsage;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    win32_app::searchSafeFoldersOnly();
    const CommandLine line = parseCommandLine(arguments());
    switch (line.action) {
    case CommandLine::Action::Run:
        break;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        return usage({});
    case CommandLine::Action::Error:
        return usage(line.error);
    case CommandLine::Action::Check:
    case CommandLine::Action::Monitor:
        return usage("The headless commands run in korvix-card-tester.com.");
    }
    if (line.windows.window != WindowCommand::Window::Main) {
        return usage("The Card Check and Input Monitor windows are not built on Windows yet.");
    }

    win32::Form::registerClasses(instance);
    HICON icon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    TesterCard card(line.windows.simulated);
    win32::MainWindow window(card.driver(), icon);
    card.attach(window);
    window.centre();
    window.show();
    return win32::Beat::runMessageLoop(
        [&window](MSG& message) { return window.preTranslateAll(message); });
}
