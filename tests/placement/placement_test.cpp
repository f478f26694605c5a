// Where each new window opens, at every screen the tester meets: a bare X server and a
// window manager's frames, 800x600, 1024x768, 1920x1080 and 1600x1200 at 200 % (800x600
// logical pixels). The windows are opened as the program opens them: the main window
// centred, the simulated card's window, then the Input Monitor and the Card Check from the
// main window.
#include "placement/placement.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using placement::Frame;
using placement::NewWindow;
using placement::Rect;
using placement::Size;

namespace {

// Client sizes in logical pixels, as the windows lay out; frames as openbox draws them.
constexpr Size kMain{380, 372};
constexpr NewWindow kCardWindow{{330, 521}, {330, 521}, {}};
// The Input Monitor's settings wrap into more rows as it narrows, down to 298 wide.
constexpr NewWindow kMonitor{{717, 541}, {298, 541}, {}};
constexpr NewWindow kCheck{{640, 760}, {360, 520}, {}};
constexpr Frame kOpenboxMain{1, 20, 1, 1};
constexpr Frame kOpenbox{1, 20, 1, 5};

struct Screen {
    std::string name;
    Rect available;
    bool framed;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

NewWindow framed(NewWindow window, const Screen& screen) {
    window.frame = screen.framed ? kOpenbox : Frame{};
    return window;
}

Rect frameOf(const placement::Placement& p, const Frame& f) {
    return {p.client.left - f.left, p.client.top - f.top, p.client.width + f.left + f.right,
            p.client.height + f.top + f.bottom};
}

// The main window as the program opens it: its frame centred on the screen.
Rect mainFrame(const Screen& screen) {
    const Frame f = screen.framed ? kOpenboxMain : Frame{};
    const int w = kMain.width + f.left + f.right;
    const int h = kMain.height + f.top + f.bottom;
    const Rect& a = screen.available;
    return {a.left + (a.width - w) / 2, a.top + (a.height - h) / 2, w, h};
}

// The address box, the lock toggle and the simulated card's notice, in the main window's
// client area, then its frame.
std::vector<Rect> mainWindowOpen(const Screen& screen) {
    const Rect frame = mainFrame(screen);
    const Frame f = screen.framed ? kOpenboxMain : Frame{};
    const int x = frame.left + f.left;
    const int y = frame.top + f.top;
    return {{x + 16, y + 72, 81, 24}, {x + 112, y + 72, 57, 25}, {x + 176, y + 72, 185, 25}, frame};
}

std::vector<long long> coverOf(const Rect& at, const std::vector<Rect>& open) {
    std::vector<long long> covered;
    for (const Rect& r : open) {
        covered.push_back(at.overlap(r));
    }
    return covered;
}

// The least any frame of one of the sizes the window may take covers, found by trying
// every `step`th position on the screen.
std::vector<long long> leastByTryingEverywhere(const NewWindow& window,
                                               const std::vector<Rect>& open, const Rect& available,
                                               int step) {
    const Frame& f = window.frame;
    std::vector<long long> least;
    for (const Size s :
         {window.wanted, window.minimum, Size{window.minimum.width, window.wanted.height},
          Size{window.wanted.width, window.minimum.height}}) {
        const int w = std::min(s.width + f.left + f.right, available.width);
        const int h = std::min(s.height + f.top + f.bottom, available.height);
        for (int y = available.top; y + h <= available.bottom(); y += step) {
            for (int x = available.left; x + w <= available.right(); x += step) {
                const std::vector<long long> c = coverOf({x, y, w, h}, open);
                if (least.empty() || c < least) {
                    least = c;
                }
            }
        }
    }
    return least;
}

class EveryScreen : public ::testing::TestWithParam<Screen> {};

const Screen kScreens[] = {
    {"800x600 bare", {0, 0, 800, 600}, false},
    {"800x600 openbox", {0, 0, 800, 600}, true},
    {"1024x768 bare", {0, 0, 1024, 768}, false},
    {"1024x768 openbox", {0, 0, 1024, 768}, true},
    {"1920x1080 bare", {0, 0, 1920, 1080}, false},
    {"1920x1080 openbox", {0, 0, 1920, 1080}, true},
    {"1600x1200 at 200 percent bare", {0, 0, 800, 600}, false},
    {"1600x1200 at 200 percent openbox", {0, 0, 800, 600}, true},
    {"a panel at the top of 1280x1024", {0, 32, 1280, 992}, true},
};

} // namespace

// Each window in turn covers the least of what is open, the main window's controls first,
// as no position on the screen does less; it is on the screen, at a size between its
// minimum and what it asks for.
TEST_P(EveryScreen, EachNewWindowCoversTheLeastOfTheWindowsOpen) {
    const Screen& screen = GetParam();
    std::vector<Rect> open = mainWindowOpen(screen);
    const Rect main = open.back();
    for (const NewWindow& base : {kCardWindow, kMonitor, kCheck}) {
        const NewWindow window = framed(base, screen);
        const placement::Placement p = placement::place(window, open, main, screen.available);
        const Rect at = frameOf(p, window.frame);
        SCOPED_TRACE("window asking for " + std::to_string(window.wanted.width) + "x" +
                     std::to_string(window.wanted.height) + ", placed at " +
                     std::to_string(at.left) + "," + std::to_string(at.top) + " " +
                     std::to_string(at.width) + "x" + std::to_string(at.height));
        EXPECT_TRUE(p.fits);
        EXPECT_TRUE(screen.available.contains(at));
        EXPECT_GE(p.client.width, window.minimum.width);
        EXPECT_GE(p.client.height, window.minimum.height);
        EXPECT_LE(p.client.width, window.wanted.width);
        EXPECT_LE(p.client.height, window.wanted.height);
        const std::vector<long long> covered = coverOf(at, open);
        // Every position on the smaller screens, every third on the large ones.
        const int step = screen.available.width > 1100 ? 3 : 1;
        EXPECT_LE(covered, leastByTryingEverywhere(window, open, screen.available, step));
        EXPECT_EQ(p.covers,
                  std::any_of(covered.begin(), covered.end(), [](long long a) { return a > 0; }));
        open.push_back(at);
    }
}

INSTANTIATE_TEST_SUITE_P(Placement, EveryScreen, ::testing::ValuesIn(kScreens),
                         testing_support::CaseName{});

struct Expected {
    std::string name;
    Rect available;
    bool framed;
    bool cardWindowBeside; // right of the main window, level with its top, covering nothing
    bool checkBeside;      // the Card Check covers nothing either
    bool noticeInSight;    // of the simulated card's window
    bool monitorBeside;    // the Input Monitor covers nothing of what is open
};

void PrintTo(const Expected& e, std::ostream* out) {
    *out << e.name;
}

class WhatEachScreenGets : public ::testing::TestWithParam<Expected> {};

// Where the screen has room the simulated card's window goes right of the main window and
// the other windows where they cover nothing; where it has none, the main window's address
// box and lock toggle stay in sight of the simulated card's window and the Input Monitor
// all the same, and its notice too where the screen has room for that. The Input Monitor,
// narrow enough, finds room beside the main window from 1024x768 up.
TEST_P(WhatEachScreenGets, BesideWhereThereIsRoomAndTheAddressRowInSight) {
    const Expected& e = GetParam();
    const Screen screen{e.name, e.available, e.framed};
    std::vector<Rect> open = mainWindowOpen(screen);
    const Rect main = open.back();
    const NewWindow card = framed(kCardWindow, screen);
    const placement::Placement p = placement::place(card, open, main, screen.available);
    const Rect at = frameOf(p, card.frame);
    EXPECT_EQ(p.covers, !e.cardWindowBeside);
    if (e.cardWindowBeside) {
        EXPECT_EQ(at.left, main.right() + 8);
        EXPECT_EQ(at.top, main.top);
    }
    EXPECT_EQ(at.overlap(open[0]), 0) << "the address box";
    EXPECT_EQ(at.overlap(open[1]), 0) << "the lock toggle";
    EXPECT_EQ(at.overlap(open[2]) == 0, e.noticeInSight) << "the notice";
    open.push_back(at);
    for (const NewWindow* base : {&kMonitor, &kCheck}) {
        const NewWindow window = framed(*base, screen);
        const placement::Placement q = placement::place(window, open, main, screen.available);
        const Rect placed = frameOf(q, window.frame);
        if (base == &kMonitor) {
            EXPECT_EQ(!q.covers, e.monitorBeside) << "the Input Monitor";
            EXPECT_EQ(placed.overlap(open[0]), 0) << "the address box, by the Input Monitor";
            EXPECT_EQ(placed.overlap(open[1]), 0) << "the lock toggle, by the Input Monitor";
        } else {
            EXPECT_EQ(!q.covers, e.checkBeside) << "the Card Check";
        }
        open.push_back(placed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placement, WhatEachScreenGets,
    ::testing::ValuesIn(std::vector<Expected>{
        {"1920x1080 bare", {0, 0, 1920, 1080}, false, true, true, true, true},
        {"1920x1080 openbox", {0, 0, 1920, 1080}, true, true, true, true, true},
        {"1280x1024", {0, 0, 1280, 1024}, true, true, false, true, true},
        {"1024x768 bare", {0, 0, 1024, 768}, false, false, false, true, true},
        {"1024x768", {0, 0, 1024, 768}, true, false, false, true, true},
        {"800x600", {0, 0, 800, 600}, false, false, false, false, false},
        {"800x600 openbox", {0, 0, 800, 600}, true, false, false, false, false},
        {"1600x1200 at 200 percent", {0, 0, 800, 600}, true, false, false, false, false},
    }),
    testing_support::CaseName{});

// A window opened alone (the Card Check or the Input Monitor from the command line) is
// centred, frame and all.
TEST(Placement, AloneAWindowIsCentredFrameAndAll) {
    for (const Rect available : {Rect{0, 0, 1024, 768}, Rect{0, 32, 1920, 1048}}) {
        const NewWindow window{{717, 546}, {717, 546}, kOpenbox};
        const placement::Placement p = placement::place(window, {}, {}, available);
        const Rect at = frameOf(p, window.frame);
        EXPECT_LE(std::abs((2 * at.left + at.width) - (2 * available.left + available.width)), 2);
        EXPECT_LE(std::abs((2 * at.top + at.height) - (2 * available.top + available.height)), 2);
        EXPECT_FALSE(p.covers);
    }
}

// A window that asks for more than the screen gets no more than the screen; one whose
// minimum does not fit says so, and is kept at the top left, where its title bar is.
TEST(Placement, NoWindowIsLargerThanTheScreen) {
    const Rect available{0, 0, 800, 600};
    const NewWindow tall{{640, 760}, {360, 400}, kOpenbox};
    const placement::Placement p = placement::place(tall, {}, {}, available);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(p.client.height, 600 - 25);
    EXPECT_EQ(p.client.width, 640);
    EXPECT_TRUE(available.contains(frameOf(p, tall.frame)));

    const NewWindow tooTall{{640, 760}, {360, 637}, kOpenbox};
    const placement::Placement q = placement::place(tooTall, {}, {}, available);
    EXPECT_FALSE(q.fits);
    EXPECT_EQ(q.client.height, 637);
    EXPECT_EQ(frameOf(q, tooTall.frame).top, 0);
}

// Between two windows with less room than two gaps, a window that fits exactly touches
// both rather than covering either.
TEST(Placement, AWindowThatFitsExactlyBetweenTwoTouchesThem) {
    const Rect available{0, 0, 1000, 400};
    const std::vector<Rect> open{{0, 0, 300, 400}, {700, 0, 300, 400}};
    const placement::Placement p =
        placement::place({{400, 300}, {400, 300}, {}}, open, open[0], available);
    EXPECT_FALSE(p.covers);
    EXPECT_EQ(p.client.left, 300);
}

// What comes first in the list is covered least, even where that covers more of the rest.
TEST(Placement, TheFirstWindowNamedIsCoveredLeast) {
    const Rect available{0, 0, 1000, 500};
    const std::vector<Rect> open{{0, 0, 500, 500}, {500, 0, 500, 500}};
    const placement::Placement p =
        placement::place({{600, 400}, {600, 400}, {}}, open, open[0], available);
    EXPECT_EQ(p.client.left, 400); // covers 100 columns of the first, 500 of the second
}
