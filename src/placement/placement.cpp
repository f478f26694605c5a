#include "placement/placement.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace placement {

bool Rect::contains(const Rect& other) const {
    return other.left >= left && other.top >= top && other.right() <= right() &&
           other.bottom() <= bottom();
}

long long Rect::overlap(const Rect& other) const {
    const long long w = std::min(right(), other.right()) - std::max(left, other.left);
    const long long h = std::min(bottom(), other.bottom()) - std::max(top, other.top);
    return w > 0 && h > 0 ? w * h : 0;
}

namespace {

// The size asked for where the screen has room for it, never below the minimum.
int within(int asked, int minimum, int room) {
    return std::max(minimum, std::min(asked, room));
}

// Where a window of frame size `size` may go, in order of preference: beside `beside`
// (first tier), then level with or next to any edge of the screen or of what is open, or
// centred on `beside`, kept on the screen (second tier), and touching what is open (third).
// The area a frame covers changes only where one of its edges meets an edge of what is open
// or of the screen, so the least is always found at one of these.
struct Candidate {
    int left;
    int top;
    int tier;
};

std::vector<Candidate> candidates(Size size, const std::vector<Rect>& open, const Rect& beside,
                                  const Rect& available, int gap) {
    std::vector<Candidate> out;
    if (!beside.empty()) {
        for (const Candidate c : {Candidate{beside.right() + gap, beside.top, 0},
                                  Candidate{beside.left - gap - size.width, beside.top, 0},
                                  Candidate{beside.left, beside.bottom() + gap, 0},
                                  Candidate{beside.left, beside.top - gap - size.height, 0}}) {
            if (available.contains({c.left, c.top, size.width, size.height})) {
                out.push_back(c);
            }
        }
    }
    const Rect centre = beside.empty() ? available : beside;
    std::vector<int> xs{available.left, available.right() - size.width,
                        centre.left + (centre.width - size.width) / 2};
    std::vector<int> ys{available.top, available.bottom() - size.height,
                        centre.top + (centre.height - size.height) / 2};
    std::vector<int> touchingXs;
    std::vector<int> touchingYs;
    std::vector<Rect> edges = open;
    edges.push_back(beside);
    for (const Rect& r : edges) {
        if (r.empty()) {
            continue;
        }
        // Level with it and beside it with a gap; touching it only where a gap has no room
        // (third tier).
        xs.insert(xs.end(),
                  {r.left, r.right() - size.width, r.right() + gap, r.left - gap - size.width});
        ys.insert(ys.end(),
                  {r.top, r.bottom() - size.height, r.bottom() + gap, r.top - gap - size.height});
        touchingXs.insert(touchingXs.end(), {r.right(), r.left - size.width});
        touchingYs.insert(touchingYs.end(), {r.bottom(), r.top - size.height});
    }
    const auto keepOn = [](std::vector<int>& values, int low, int high) {
        for (int& v : values) {
            v = std::clamp(v, low, std::max(low, high));
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    };
    keepOn(xs, available.left, available.right() - size.width);
    keepOn(ys, available.top, available.bottom() - size.height);
    for (const int y : ys) {
        for (const int x : xs) {
            out.push_back({x, y, 1});
        }
    }
    keepOn(touchingXs, available.left, available.right() - size.width);
    keepOn(touchingYs, available.top, available.bottom() - size.height);
    touchingXs.insert(touchingXs.end(), xs.begin(), xs.end());
    touchingYs.insert(touchingYs.end(), ys.begin(), ys.end());
    for (const int y : touchingYs) {
        for (const int x : touchingXs) {
            out.push_back({x, y, 2});
        }
    }
    return out;
}

} // namespace

Placement place(const NewWindow& window, const std::vector<Rect>& open, const Rect& beside,
                const Rect& available, int gap) {
    const Frame& f = window.frame;
    const int roomWidth = available.width - f.left - f.right;
    const int roomHeight = available.height - f.top - f.bottom;
    const Size full{within(window.wanted.width, window.minimum.width, roomWidth),
                    within(window.wanted.height, window.minimum.height, roomHeight)};
    const Size least = window.minimum;
    std::vector<Size> sizes;
    for (const Size s :
         {full, Size{least.width, full.height}, Size{full.width, least.height}, least}) {
        if (std::find(sizes.begin(), sizes.end(), s) == sizes.end()) {
            sizes.push_back(s);
        }
    }

    const Rect centre = beside.empty() ? available : beside;
    // Covered, then shrunk, then not beside, then far, then on the left of `beside`.
    using Key = std::tuple<std::vector<long long>, std::size_t, int, std::int64_t, bool>;
    Key best;
    Placement chosen;
    bool any = false;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const Size framed{sizes[s].width + f.left + f.right, sizes[s].height + f.top + f.bottom};
        for (const Candidate& c : candidates(framed, open, beside, available, gap)) {
            const Rect at{c.left, c.top, framed.width, framed.height};
            std::vector<long long> covered;
            covered.reserve(open.size());
            for (const Rect& r : open) {
                covered.push_back(at.overlap(r));
            }
            // Twice the distance between the centres, to stay in whole numbers.
            const std::int64_t dx = 2LL * at.left + at.width - (2LL * centre.left + centre.width);
            const std::int64_t dy = 2LL * at.top + at.height - (2LL * centre.top + centre.height);
            Key key{std::move(covered), s, c.tier, dx * dx + dy * dy, dx < 0};
            if (!any || key < best) {
                any = true;
                best = std::move(key);
                chosen.client = {at.left + f.left, at.top + f.top, sizes[s].width, sizes[s].height};
            }
        }
    }
    const auto& covered = std::get<0>(best);
    chosen.covers = std::any_of(covered.begin(), covered.end(), [](long long a) { return a > 0; });
    chosen.fits = window.minimum.width <= roomWidth && window.minimum.height <= roomHeight;
    return chosen;
}

} // namespace placement
