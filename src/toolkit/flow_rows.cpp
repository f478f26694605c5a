/*
 * Fills rows greedily with the layout items it owns. arrange() is the one place that forms rows:
 * heightForWidth() runs it to measure and setGeometry() to place, so the height asked for matches
 * the rows shown. Items that report themselves empty, such as hidden widgets, take neither width
 * nor gap. Preferred breaks only shape the width in sizeHint(); arrange() goes by the width alone.
 */
#include "toolkit/flow_rows.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

FlowRows::FlowRows(QWidget* parent)
    : QLayout(parent) {}

FlowRows::~FlowRows() {
    // takeAt() hands the item over, so it is deleted here; a widget inside it belongs to its
    // parent widget.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowRows::preferBreak() {
    // Stores the index the next item will get, so this has to be called before that item is added.
    breaks_.push_back(int(items_.size()));
}

void FlowRows::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int FlowRows::count() const {
    return int(items_.size());
}

QLayoutItem* FlowRows::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowRows::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    invalidate();
    return items_.takeAt(index);
}

Qt::Orientations FlowRows::expandingDirections() const {
    return {};
}

bool FlowRows::hasHeightForWidth() const {
    return true;
}

int FlowRows::heightForWidth(int width) const {
    // The height of 0 has no effect: arrange() uses only the left, top and width.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowRows::minimumSize() const {
    int widest = 0;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            widest = std::max(widest, item->sizeHint().width());
        }
    }
    const QMargins m = contentsMargins();
    const int width = widest + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize FlowRows::sizeHint() const {
    // As wide as the widest of the rows the preferred breaks make.
    int widest = 0;
    // Items 80, 50 and 60 wide with a break at index 2 and a gap of 6 make rows of 136 and 60, so
    // widest ends as 136.
    int row = 0;
    bool first = true;
    for (int i = 0; i < items_.size(); ++i) {
        // Tested before the empty check, so a hidden item that begins a row still breaks it.
        if (breaks_.contains(i)) {
            row = 0;
            first = true;
        }
        if (items_[i]->isEmpty()) {
            continue;
        }
        row +=
            (first ? 0 : gap(QStyle::PM_LayoutHorizontalSpacing)) + items_[i]->sizeHint().width();
        first = false;
        widest = std::max(widest, row);
    }
    const QMargins m = contentsMargins();
    const int width = std::max(widest + m.left() + m.right(), minimumSize().width());
    return {width, heightForWidth(width)};
}

void FlowRows::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRows::gap(QStyle::PixelMetric metric) const {
    if (spacing() >= 0) {
        return spacing();
    }
    // A style that spaces by the kinds of control (-1) gets the common 6 pixels.
    const QWidget* parent = parentWidget();
    const int styled = parent ? parent->style()->pixelMetric(metric, nullptr, parent) : -1;
    return styled >= 0 ? styled : 6;
}

int FlowRows::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gapX = gap(QStyle::PM_LayoutHorizontalSpacing);
    const int gapY = gap(QStyle::PM_LayoutVerticalSpacing);
    int y = area.top();
    int i = 0;
    bool any = false;
    while (i < items_.size()) {
        // One row: as many items as fit, at least one.
        int end = i;
        int width = 0;
        int height = 0;
        int placed = 0;
        for (; end < items_.size(); ++end) {
            const QLayoutItem* item = items_[end];
            if (item->isEmpty()) {
                continue;
            }
            // An item wider than the area is narrowed to it; the inner maximum keeps the width
            // from going negative when the margins exceed the rectangle.
            const int w = std::min(item->sizeHint().width(), std::max(0, area.width()));
            const int next = width + (placed ? gapX : 0) + w;
            // The first item is taken whatever its width, or the outer loop would never advance.
            // In an area of 150 with a gap of 6, widths 80 and 50 reach 136; another 60 would make
            // 202 and starts the next row.
            if (placed && next > area.width()) {
                break;
            }
            width = next;
            height = std::max(height, item->sizeHint().height());
            ++placed;
        }
        if (placed) {
            if (any) {
                y += gapY;
            }
            any = true;
            if (apply) {
                int x = area.left();
                for (int k = i; k < end; ++k) {
                    QLayoutItem* item = items_[k];
                    if (item->isEmpty()) {
                        continue;
                    }
                    const QSize hint = item->sizeHint();
                    const int w = std::min(hint.width(), std::max(0, area.width()));
                    // Lower items are centred in their row: a height of 20 in a row of 30 starts 5
                    // px down.
                    item->setGeometry(QRect(x, y + (height - hint.height()) / 2, w, hint.height()));
                    x += w + gapX;
                }
            }
            y += height;
        }
        i = end;
    }
    // No gap follows the last row: rows of 30 and 20, a gap of 6 and margins of 9 return 74.
    const QMargins m = contentsMargins();
    return (y - area.top()) + m.top() + m.bottom();
}
