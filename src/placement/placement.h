#pragma once

#include <vector>

// Where a new window opens: where it covers the least of the windows already open, beside
// the one it belongs to where the screen has room, and never larger than the screen. Free
// of any toolkit; the toolkit's window_placement reads the windows and applies it.
namespace placement {

// A rectangle on the screen in logical pixels; right() and bottom() are just outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(const Rect& other) const;
    // The area the two have in common, in square pixels.
    long long overlap(const Rect& other) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// What the window manager adds around a client area; none on a bare X server.
struct Frame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct NewWindow {
    Size wanted;  // the client size it asks for
    Size minimum; // the smallest client size it can be used at
    Frame frame;
};

struct Placement {
    Rect client;         // where the client area goes, at the size it gets
    bool fits = true;    // its minimum size, framed, fits in the available area
    bool covers = false; // its frame covers some of what is open
};

// Places `window` in `available`. `open` is what is on the screen already, most important
// first (a window's controls that must stay in sight, then its frame, then the other
// windows): the frame chosen covers the least of the first, then of the next, and so on.
// Among places that cover equally little the window keeps the size it asks for, rather
// than shrinking towards its minimum; then it goes beside `beside` (right of it, level with
// its top, else left, below, above), else as near its centre as it can, on its right
// rather than its left. With nothing open and nothing to go beside, that is the middle of
// the available area.
Placement place(const NewWindow& window, const std::vector<Rect>& open, const Rect& beside,
                const Rect& available, int gap = 8);

} // namespace placement
