#include "win32_window/message_box.h"

#include "win32_window/beat.h"
#include "win32_window/text.h"

#include <deque>
#include <utility>
#include <vector>

namespace win32 {
namespace {

int openBoxes = 0;

struct Waiting {
    HWND owner;
    Box box;
};
std::deque<Waiting>& waiting() {
    static std::deque<Waiting> queue;
    return queue;
}

constexpr UINT kShowWaiting = WM_APP + 1;
constexpr UINT kRunPosted = WM_APP + 2;

std::deque<std::function<void()>>& posted() {
    static std::deque<std::function<void()>> queue;
    return queue;
}

// A message-only window, so that what is posted runs from the message loop, after the
// handler that posted it.
HWND poster();

LRESULT CALLBACK posterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunPosted) {
        while (!posted().empty()) {
            std::function<void()> work = std::move(posted().front());
            posted().pop_front();
            work();
        }
        return 0;
    }
    if (message == kShowWaiting) {
        while (openBoxes == 0 && !waiting().empty()) {
            Waiting next = std::move(waiting().front());
            waiting().pop_front();
            showBox(IsWindow(next.owner) ? next.owner : nullptr, next.box);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND poster() {
    static HWND window = [] {
        WNDCLASSW kind{};
        kind.lpfnWndProc = posterProc;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"KorvixBoxPoster";
        RegisterClassW(&kind);
        return CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               kind.hInstance, nullptr);
    }();
    return window;
}

UINT iconStyle(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information:
        return MB_ICONINFORMATION;
    case BoxIcon::Warning:
        return MB_ICONWARNING;
    case BoxIcon::None:
        break;
    }
    return 0;
}

// The program's other windows, disabled while a box is up, so the box is modal to the
// whole program and not only to its owner (which the box disables itself): no click
// reaches a handler while the one that opened the box waits on it.
class OthersDisabled {
public:
    explicit OthersDisabled(HWND owner)
        : owner_(owner) {
        EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(this));
        for (HWND window : disabled_) {
            EnableWindow(window, FALSE);
        }
    }
    ~OthersDisabled() {
        // Only those it disabled: a window disabled before stays so.
        for (HWND window : disabled_) {
            if (IsWindow(window)) {
                EnableWindow(window, TRUE);
            }
        }
    }
    OthersDisabled(const OthersDisabled&) = delete;
    OthersDisabled& operator=(const OthersDisabled&) = delete;

private:
    static BOOL CALLBACK collect(HWND window, LPARAM self) {
        auto* others = reinterpret_cast<OthersDisabled*>(self);
        if (window != others->owner_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
            others->disabled_.push_back(window);
        }
        return TRUE;
    }

    HWND owner_;
    std::vector<HWND> disabled_;
};

} // namespace

bool boxOpen() {
    return openBoxes > 0;
}

void showBox(HWND owner, const Box& box) {
    ++openBoxes;
    {
        const OthersDisabled others(owner);
        MessageBoxW(owner, boxLines(box.text).c_str(), box.title.c_str(),
                    MB_OK | iconStyle(box.icon) | (owner ? MB_APPLMODAL : MB_TASKMODAL));
    }
    --openBoxes;
    Beat::modalEnded();
    if (openBoxes == 0 && !waiting().empty()) {
        PostMessageW(poster(), kShowWaiting, 0, 0);
    }
}

void post(std::function<void()> work) {
    posted().push_back(std::move(work));
    PostMessageW(poster(), kRunPosted, 0, 0);
}

void postBox(HWND owner, Box box) {
    waiting().push_back({owner, std::move(box)});
    PostMessageW(poster(), kShowWaiting, 0, 0);
}

} // namespace win32
