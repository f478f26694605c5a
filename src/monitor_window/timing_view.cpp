/*
 * Draws a recording as one row of levels per line under a shared time axis, and turns mouse, wheel
 * and keys into zooming, panning, selection and cursors. startUs_ and spanUs_ say which stretch of
 * time is shown, and painting and pointer handling convert between times and pixels through xOf
 * and timeAt. rows_ holds line numbers in display order, so a row's position and its line number
 * are different things. While following_ is set, recordingChanged moves the view to the
 * recording's end, so code that pans must clear the flag first. Changes of view, rows and cursors
 * are announced through signals.
 */
#include "monitor_window/timing_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kInput(0, 130, 0);
const QColor kOutput(30, 90, 200);
const QColor kGrid(226, 226, 226);
const QColor kGapHatch(150, 150, 150);
const QColor kSelected(255, 250, 215);
const QColor kCursorA(200, 0, 0);
const QColor kCursorB(130, 0, 170);

// The limits zoom keeps spanUs_ within, in microseconds. The upper one is 86,400,000,000, more
// than 32 bits hold, hence the LL.
constexpr std::int64_t kMinSpanUs = 100;
constexpr std::int64_t kMaxSpanUs = 24LL * 3600 * 1'000'000;
// Counted in pixels, so the stretch of time a click snaps over grows as the view is zoomed out.
constexpr int kSnapPixels = 6;

// A grid step of 1, 2 or 5 times a power of ten microseconds, at least least long.
std::int64_t gridStep(double least) {
    // Tries 1, 2, 5, 10, 20, 50 and so on, and returns the first that is long enough: least 130
    // gives 200. Neighbouring steps differ by a factor of 2.5 at most, which axisMarks relies on.
    std::int64_t step = 1;
    while (true) {
        for (const std::int64_t m : {1, 2, 5}) {
            if (double(step * m) >= least) {
                return step * m;
            }
        }
        step *= 10;
    }
}

// A time on the axis, in seconds with as many decimals as the grid step needs.
QString axisText(std::int64_t us, std::int64_t step) {
    // One decimal for each power of ten by which the step falls short of a second, six at most. A
    // step of 200 us passes 1,000,000, 100,000, 10,000 and 1,000 and so gets four decimals; a step
    // of a second or more gets none.
    int decimals = 0;
    for (std::int64_t unit = 1'000'000; unit > step && decimals < 6; unit /= 10) {
        ++decimals;
    }
    return QString::number(double(us) / 1e6, 'f', decimals) + QStringLiteral(" s");
}

} // namespace

TimingView::TimingView(const monitor::Recording& recording, QWidget* parent)
    : QWidget(parent)
    , recording_(recording) {
    setObjectName(QStringLiteral("TimingView"));
    // Without tracking, Qt reports moves only while a button is held, and the hover line would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Room for one grid step of the axis, with its time written, beside the names and
    // counts: narrow enough for the window to go beside the main window at 1024x768.
    setMinimumSize(kTraceLeft + kLeastTraceWidth, kAxisHeight + 6 * kRowHeight);
    setAutoFillBackground(true);
    // Qt no longer clears the widget before a paint, so paintEvent has to cover every pixel
    // itself; it starts by filling the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Every line is shown at first, in line order; hiding and moving later change only rows_.
    for (int line = 0; line < monitor::kLines; ++line) {
        rows_.push_back(line);
    }
}

// The 4 pixels are the right margin that painting also keeps with width() - 4. The result is at
// least 1, so usPerPixel never divides by zero.
int TimingView::traceWidth() const {
    return std::max(1, width() - kTraceLeft - 4);
}

double TimingView::usPerPixel() const {
    return double(spanUs_) / traceWidth();
}

// Rounds down rather than towards zero: a time half a pixel before the start lands in the column
// left of the traces, not in their first column. The result may lie outside the widget, so callers
// check or clamp it.
int TimingView::xOf(std::int64_t us) const {
    return kTraceLeft + int(std::floor(double(us - startUs_) / usPerPixel()));
}

// Goes back from a pixel to the nearest whole microsecond. It is not an exact inverse of xOf: at
// 0.2 us a pixel, several neighbouring pixels give the same time.
std::int64_t TimingView::timeAt(int x) const {
    return startUs_ + std::int64_t(std::llround(double(x - kTraceLeft) * usPerPixel()));
}

// Counts only rows that fit whole, and at least one even in a very low view. paintEvent draws one
// more, which may be cut off at the bottom.
int TimingView::visibleRows() const {
    return std::max(1, (height() - kAxisHeight) / kRowHeight);
}

// Gives the line number shown at this height, not the row's position, and -1 over the axis or
// below the last row.
int TimingView::rowAt(int y) const {
    if (y < kAxisHeight) {
        return -1;
    }
    const std::size_t row = std::size_t(firstRow_ + (y - kAxisHeight) / kRowHeight);
    return row < rows_.size() ? rows_[row] : -1;
}

// Stops scrolling where the last row is at the bottom. Calling it with firstRow_ itself brings the
// position back into range after rows_ shrinks or the height changes, as hideLine and resizeEvent
// do.
void TimingView::setFirstRow(int row) {
    const int last = std::max(0, int(rows_.size()) - visibleRows());
    row = std::clamp(row, 0, last);
    if (row != firstRow_) {
        firstRow_ = row;
        emit rowsChanged();
        update();
    }
}

// Keeps the view inside the recording: with a recording from 0 to 1000 and a span of 400, the
// start may be 0 to 600. A recording shorter than the span is shown from its beginning; the max
// also keeps the upper limit from falling below the lower one, which std::clamp requires.
void TimingView::clampStart() {
    const std::int64_t begin = recording_.beginUs();
    const std::int64_t last = std::max(begin, recording_.endUs() - spanUs_);
    startUs_ = std::clamp(startUs_, begin, last);
}

// Puts the recording's end at the right edge, or its beginning at the left while it is shorter
// than the span. It neither repaints nor emits, so its callers do what they need of that.
void TimingView::follow() {
    if (following_) {
        startUs_ = std::max(recording_.beginUs(), recording_.endUs() - spanUs_);
    }
}

// Leaves following_ as it is: a caller moving away from the end clears it first, or the next
// recordingChanged would pull the view back.
void TimingView::setStartUs(std::int64_t us) {
    startUs_ = us;
    clampStart();
    emit viewChanged();
    update();
}

void TimingView::zoom(double factor) {
    // The centre is taken before the span changes, so that the middle of the view stays put: start
    // 1000 and span 400 with factor 0.5 give centre 1200, span 200 and start 1100. A following
    // view keeps the recording's end in place instead. Factors below 1 zoom in.
    const std::int64_t centre = startUs_ + spanUs_ / 2;
    spanUs_ =
        std::clamp<std::int64_t>(std::llround(double(spanUs_) * factor), kMinSpanUs, kMaxSpanUs);
    if (following_) {
        follow();
    } else {
        startUs_ = centre - spanUs_ / 2;
        clampStart();
    }
    emit viewChanged();
    update();
}

void TimingView::setFollowing(bool following) {
    following_ = following;
    follow();
    update();
}

void TimingView::recordingChanged() {
    // Cursor and trigger times belong to the recording that has gone, so they are dropped with it.
    if (!recording_.begun()) {
        startUs_ = 0;
        cursorA_.reset();
        cursorB_.reset();
        triggers_.clear();
    }
    follow();
    update();
}

void TimingView::setOutputs(std::uint32_t lines) {
    if (lines != outputs_) {
        outputs_ = lines;
        update();
    }
}

void TimingView::setTriggers(std::vector<std::int64_t> us) {
    triggers_ = std::move(us);
    update();
}

void TimingView::renameLine(int line, const QString& name) {
    // A blank name restores the line's own name, so names_ never receives an empty text here.
    names_[std::size_t(line)] =
        name.trimmed().isEmpty() ? monitor::lineName(line) : name.trimmed().toStdString();
    emit rowsChanged();
    update();
}

// Takes the line out of the display only; its samples stay in the recording, and showAllLines
// brings the row back. A hidden line cannot stay selected, as jumpToEdge would then move along a
// row nobody sees.
void TimingView::hideLine(int line) {
    rows_.erase(std::remove(rows_.begin(), rows_.end(), line), rows_.end());
    if (selected_ == line) {
        selected_ = -1;
    }
    setFirstRow(firstRow_);
    emit rowsChanged();
    update();
}

// Lines still shown keep the order the user gave them, and the missing ones are added at the
// bottom in line order: with 3 and 7 hidden, they become the last two rows.
void TimingView::showAllLines() {
    for (int line = 0; line < monitor::kLines; ++line) {
        if (std::find(rows_.begin(), rows_.end(), line) == rows_.end()) {
            rows_.push_back(line);
        }
    }
    emit rowsChanged();
    update();
}

// Moves a row up for a negative by and down for a positive one, stopping at either end; a hidden
// line is ignored.
void TimingView::moveLine(int line, int by) {
    const auto at = std::find(rows_.begin(), rows_.end(), line);
    if (at == rows_.end()) {
        return;
    }
    const auto from = at - rows_.begin();
    const auto to = std::clamp<std::ptrdiff_t>(from + by, 0, std::ptrdiff_t(rows_.size()) - 1);
    if (from != to) {
        // The target counts positions after the erase, so it serves both directions: in 0, 1, 2,
        // 3, moving 1 by 2 erases it to leave 0, 2, 3 and inserts at position 3, giving 0, 2, 3,
        // 1. The erase invalidates at, hence the fresh begin().
        rows_.erase(at);
        rows_.insert(rows_.begin() + to, line);
        emit rowsChanged();
        update();
    }
}

// Scrolls only as far as needed to show the whole row: with six rows visible from row 0, selecting
// row 8 makes row 3 the first. A line that is not shown, or -1, changes the selection without
// scrolling. The signal is cursorsChanged although the cursors stay where they are.
void TimingView::select(int line) {
    selected_ = line;
    const auto at = std::find(rows_.begin(), rows_.end(), line);
    if (at != rows_.end()) {
        const int row = int(at - rows_.begin());
        if (row < firstRow_) {
            setFirstRow(row);
        } else if (row >= firstRow_ + visibleRows()) {
            setFirstRow(row - visibleRows() + 1);
        }
    }
    emit cursorsChanged();
    update();
}

// An empty value removes the cursor. The time is taken as given; snapping to an edge is done by
// the callers beforehand.
void TimingView::setCursorA(std::optional<std::int64_t> us) {
    cursorA_ = us;
    emit cursorsChanged();
    update();
}

void TimingView::setCursorB(std::optional<std::int64_t> us) {
    cursorB_ = us;
    emit cursorsChanged();
    update();
}

// Moves cursor A to the selected line's next or previous edge, and returns false, changing
// nothing, if no line is selected or no edge is found.
bool TimingView::jumpToEdge(bool next) {
    if (selected_ < 0) {
        return false;
    }
    // Without a cursor the search enters from the side it moves away from: the left edge of the
    // view for the next edge, the right edge for the previous one.
    const std::int64_t from = cursorA_.value_or(next ? startUs_ : startUs_ + spanUs_);
    const std::optional<std::int64_t> edge =
        next ? recording_.nextEdge(selected_, from) : recording_.previousEdge(selected_, from);
    if (!edge) {
        return false;
    }
    setCursorA(*edge);
    // The view moves only when the edge lies outside it, and then centres on it. Following stops,
    // or new samples would carry the edge out of sight again.
    if (*edge < startUs_ || *edge > startUs_ + spanUs_) {
        following_ = false;
        setStartUs(*edge - spanUs_ / 2);
    }
    return true;
}

// Gives the time of the line's nearest edge within kSnapPixels of x, or the plain time at x if
// there is none or no line is meant. At 50 us a pixel the reach is 300 us; of edges 120 us before
// and 250 us after, the earlier one wins. On a tie the later edge is kept, as it is looked at
// first.
std::int64_t TimingView::snapped(int line, int x) const {
    const std::int64_t at = timeAt(x);
    if (line < 0) {
        return at;
    }
    const double reach = kSnapPixels * usPerPixel();
    // Each search starts a microsecond to the other side, so that an edge exactly at the pointer's
    // time is found even by a search that leaves out its starting time.
    const std::optional<std::int64_t> after = recording_.nextEdge(line, at - 1);
    const std::optional<std::int64_t> before = recording_.previousEdge(line, at + 1);
    std::optional<std::int64_t> best;
    for (const std::optional<std::int64_t>& edge : {after, before}) {
        if (edge && double(std::llabs(*edge - at)) <= reach &&
            (!best || std::llabs(*edge - at) < std::llabs(*best - at))) {
            best = edge;
        }
    }
    return best.value_or(at);
}

// Works out where the grid lines go and which of them have room for a time; paintAxis draws from
// this. With 500 pixels for 50,000 us, the least step is 110 * 100 = 11,000 us, so lines come
// every 20,000 us, 200 pixels apart.
std::vector<TimingView::AxisMark> TimingView::axisMarks() const {
    // Grid lines 110 pixels apart or more; closer in a narrow view, where a step is at most
    // two and a half times the least asked, so that it always has one.
    const std::int64_t step = gridStep(std::clamp(traceWidth() * 2 / 5, 1, 110) * usPerPixel());
    // The multiple of the step at or before the view's start, so that lines stay at round times
    // while the view pans. One that falls left of the traces is skipped below.
    const std::int64_t first = (startUs_ / step) * step;
    const int right = width() - 4;
    std::vector<AxisMark> marks;
    int free = kTraceLeft; // where the axis has room for a time from
    for (std::int64_t t = first; t <= startUs_ + spanUs_; t += step) {
        const int x = xOf(t);
        if (x < kTraceLeft || x > right) {
            continue;
        }
        // A time is written right of its line, else left of it where only that side has
        // room (the last line of a narrow view), else left out rather than cut or drawn
        // over another.
        QString time = axisText(t, step);
        const int needs = 2 + fontMetrics().horizontalAdvance(time);
        const bool onTheRight = x >= free && x + needs <= right;
        const bool onTheLeft = !onTheRight && x - needs >= free;
        if (onTheRight || onTheLeft) {
            // The next time may begin 4 pixels after this one's end; a time written to the left
            // ends before its line, so there the count goes from the line itself.
            free = (onTheRight ? x + needs : x) + 4;
        }
        marks.push_back({x, std::move(time), onTheRight || onTheLeft, onTheLeft});
    }
    return marks;
}

void TimingView::paintAxis(QPainter& painter) {
    painter.fillRect(QRect(0, 0, width(), kAxisHeight), QColor(245, 245, 245));
    for (const AxisMark& mark : axisMarks()) {
        painter.setPen(kGrid);
        painter.drawLine(mark.x, kAxisHeight, mark.x, height());
        painter.setPen(Qt::black);
        painter.drawLine(mark.x, kAxisHeight - 5, mark.x, kAxisHeight - 1);
        if (mark.written && mark.onTheLeft) {
            // The box ends 2 pixels before the line and the other one begins 2 pixels after it,
            // the same 2 that axisMarks adds to the text's width when it looks for room.
            painter.drawText(QRect(mark.x - 122, 0, 120, kAxisHeight - 2),
                             Qt::AlignRight | Qt::AlignVCenter, mark.time);
        } else if (mark.written) {
            painter.drawText(QRect(mark.x + 2, 0, 120, kAxisHeight - 2),
                             Qt::AlignLeft | Qt::AlignVCenter, mark.time);
        }
    }
    painter.setPen(Qt::black);
    painter.drawText(QRect(2, 0, kNameWidth - 4, kAxisHeight), Qt::AlignVCenter,
                     QStringLiteral("Line"));
    painter.drawText(QRect(kNameWidth, 0, kCountWidth - 4, kAxisHeight),
                     Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Edges"));
}

// Draws one line's name, edge count and trace, with top as the row's upper edge. A line that was
// not sampled gets its name but no count or trace.
void TimingView::paintRow(QPainter& painter, int line, int top, int right) {
    const bool output = ((outputs_ >> line) & 1) != 0;
    const bool sampled = ((recording_.sampled() >> line) & 1) != 0;
    if (line == selected_) {
        painter.fillRect(QRect(0, top, width(), kRowHeight), kSelected);
    }
    // The name and the count laid out once, and again only when they change.
    Label& label = labels_[std::size_t(line)];
    const std::uint64_t count = sampled ? recording_.edges(line) : 0;
    if (!label.laidOut) {
        QString name = QString::fromStdString(names_[std::size_t(line)]);
        if (names_[std::size_t(line)] != monitor::lineName(line)) {
            name += QStringLiteral(" ") + QString::fromStdString(monitor::lineName(line));
        }
        label.name.setText(painter.fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth - 4));
        label.laidOut = true;
        // One more than the real count, so that the comparison below is sure to differ and the
        // count's text is set too.
        label.count = count + 1; // laid out below
    }
    if (label.count != count) {
        label.count = count;
        label.edges.setText(sampled ? QString::number(count) : QString());
    }
    const int baseline = top + (kRowHeight - painter.fontMetrics().height()) / 2;
    painter.setPen(Qt::black);
    painter.drawStaticText(2, baseline, label.name);
    // The count is right-aligned by hand, since drawStaticText takes only the top left corner of
    // the text.
    painter.drawStaticText(kNameWidth + kCountWidth - 4 - int(label.edges.size().width()), baseline,
                           label.edges);
    if (!recording_.begun() || !sampled) {
        return;
    }
    const int high = top + 5;
    // Columns are counted from the left of the traces. A recording that begins or ends inside the
    // view limits them, and if none of it is in view the last falls before the first and nothing
    // is drawn.
    const int low = top + kRowHeight - 6;
    // The columns the recording covers, and one summary for each.
    const int firstX = std::max(0, xOf(recording_.beginUs()) - kTraceLeft);
    const int lastX = std::min(right - kTraceLeft, xOf(recording_.endUs()) - kTraceLeft);
    if (lastX < firstX) {
        return;
    }
    const double upp = usPerPixel();
    const std::int64_t from = startUs_ + std::int64_t(double(firstX) * upp);
    recording_.columns(line, from - 1, upp, std::size_t(lastX - firstX + 1), columns_);
    // Runs of one level are lines; runs of columns where the line changed are one block
    // from high to low, however many edges they hold.
    lines_.clear();
    blocks_.clear();
    const QColor colour = output ? kOutput : kInput;
    int runStart = kTraceLeft + firstX;
    bool runLevel = columns_.empty() ? false : columns_.front().first;
    // Columns with 0, 0, 2, 1, 0, 0 changes, starting low and ending high, give a low line over
    // the first two, one block two pixels wide, and a high line from the block to the end. The
    // level after a block comes from its last column, since an even number of changes leaves the
    // level as it was.
    for (std::size_t c = 0; c < columns_.size();) {
        if (columns_[c].changes == 0) {
            ++c;
            continue;
        }
        const int x = kTraceLeft + firstX + int(c);
        std::size_t end = c + 1;
        while (end < columns_.size() && columns_[end].changes != 0) {
            ++end;
        }
        lines_.append(QLine(runStart, runLevel ? high : low, x, runLevel ? high : low));
        blocks_.append(QRect(x, high, int(end - c), low - high + 1));
        // Starts on the block's last column rather than after it, so that line and block join
        // without a hole.
        runStart = kTraceLeft + firstX + int(end) - 1;
        runLevel = columns_[end - 1].last;
        c = end;
    }
    // The loop adds a line only when it meets a change, so the last run is added here; for a line
    // that never changed in view, this is the whole trace.
    lines_.append(
        QLine(runStart, runLevel ? high : low, kTraceLeft + lastX, runLevel ? high : low));
    painter.setPen(QPen(colour, output ? 2 : 1));
    painter.drawLines(lines_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRects(blocks_);
    painter.setBrush(Qt::NoBrush);
}

void TimingView::paintGaps(QPainter& painter, int right) {
    // One band per run of pixel columns gaps touch, at one binary search a band. A band a
    // pixel or two wide is a line: many of them (a loaded machine's overruns) then cost
    // one batch of lines, not a tall fill each.
    const double upp = usPerPixel();
    const QBrush hatch(kGapHatch, Qt::BDiagPattern);
    QVector<QLine> narrow;
    QVector<QRect> wide;
    // Takes first and last column, both included: a difference of 0 or 1 is a band one or two
    // pixels wide.
    const auto band = [&](int from, int to) {
        if (to - from < 2) {
            for (int x = from; x <= to; ++x) {
                narrow.append(QLine(kTraceLeft + x, kAxisHeight, kTraceLeft + x, height()));
            }
        } else {
            wide.append(
                QRect(kTraceLeft + from, kAxisHeight, to - from + 1, height() - kAxisHeight));
        }
    };
    const int width = right - kTraceLeft;
    int x = 0;
    int bandFrom = -1;
    int bandTo = -1;
    // Each turn jumps to the column after the gap just handled, so gaps that share a pixel column
    // cost one search together, and the turns are limited by the width rather than by the number
    // of gaps.
    while (x <= width) {
        const std::int64_t at = startUs_ + std::int64_t(double(x) * upp);
        const auto gap = recording_.gapAfter(at);
        if (gap == recording_.gaps().end()) {
            break;
        }
        // A gap may begin before the column asked about, so its start is held to x and its end to
        // no less than its start; x then moves on by at least one column every turn.
        const int from = std::max(x, xOf(gap->fromUs) - kTraceLeft);
        if (from > width) {
            break;
        }
        const int to = std::min(width, std::max(from, xOf(gap->toUs) - kTraceLeft));
        // With a band over columns 10 to 12, a gap from 13 to 20 extends it to 10 to 20, while one
        // from 15 starts a new band. A bandFrom of -1 means there is no band yet.
        if (bandFrom >= 0 && from <= bandTo + 1) {
            bandTo = to; // touches the band before: one band
        } else {
            if (bandFrom >= 0) {
                band(bandFrom, bandTo);
            }
            bandFrom = from;
            bandTo = to;
        }
        x = to + 1;
    }
    // The loop hands over a band only when the next one begins, so the last is still waiting here.
    if (bandFrom >= 0) {
        band(bandFrom, bandTo);
    }
    if (!wide.isEmpty()) {
        // Copied from a hatch drawn once for the view's size: a fill with a pattern brush
        // costs milliseconds where a copy costs microseconds.
        if (hatch_.size() != size()) {
            hatch_ = QPixmap(size());
            hatch_.fill(QColor(235, 235, 235));
            QPainter drawing(&hatch_);
            drawing.fillRect(hatch_.rect(), hatch);
        }
        for (const QRect& band : wide) {
            // Source and target are the same rectangle, so the hatch lines run on in step from one
            // band to the next.
            painter.drawPixmap(band, hatch_, band);
        }
    }
    if (!narrow.isEmpty()) {
        painter.setPen(kGapHatch);
        painter.drawLines(narrow);
    }
}

// Draws the vertical lines with their tags in the axis. Tags end 6 pixels above the axis's lower
// edge, which leaves the grid ticks visible. Later marks cover earlier ones, so cursors lie over
// triggers and B over A.
void TimingView::paintMarks(QPainter& painter, int right) {
    const auto mark = [&](std::int64_t us, const QColor& colour, const QString& text,
                          Qt::PenStyle style) {
        const int x = xOf(us);
        if (x < kTraceLeft || x > right) {
            return;
        }
        painter.setPen(QPen(colour, 1, style));
        painter.drawLine(x, kAxisHeight, x, height());
        painter.fillRect(
            QRect(x - 1, 0, painter.fontMetrics().horizontalAdvance(text) + 4, kAxisHeight - 6),
            colour);
        painter.setPen(Qt::white);
        painter.drawText(QRect(x + 1, 0, 200, kAxisHeight - 6), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    };
    const auto& stretches = recording_.stretches();
    // Starts at 1 because a mark shows where the sampling period changed, and the first stretch
    // has none before it.
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        mark(stretches[i].us, QColor(90, 90, 90),
             QString::number(stretches[i].periodUs) + QStringLiteral(" us"), Qt::DashLine);
    }
    for (const std::int64_t t : triggers_) {
        mark(t, QColor(200, 110, 0), QStringLiteral("T"), Qt::DashLine);
    }
    if (cursorA_) {
        mark(*cursorA_, kCursorA, QStringLiteral("A"), Qt::SolidLine);
    }
    if (cursorB_) {
        mark(*cursorB_, kCursorB, QStringLiteral("B"), Qt::SolidLine);
    }
    // A negative time means that the pointer is not over the traces.
    if (hoverUs_ >= 0) {
        const int x = xOf(hoverUs_);
        if (x >= kTraceLeft && x <= right) {
            painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
            painter.drawLine(x, kAxisHeight, x, height());
        }
    }
}

// The order decides what covers what: traces go over grid and gaps, and cursors, triggers and the
// hover line go over the traces.
void TimingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int right = width() - 4;
    paintAxis(painter);
    paintGaps(painter, right);
    painter.setPen(kGrid);
    painter.drawLine(kNameWidth - 2, kAxisHeight, kNameWidth - 2, height());
    painter.drawLine(kTraceLeft - 2, kAxisHeight, kTraceLeft - 2, height());
    // One row more than fits whole, so that a row cut off at the bottom is still drawn, but no
    // more than there are.
    const int shown = std::min(int(rows_.size()) - firstRow_, visibleRows() + 1);
    for (int r = 0; r < shown; ++r) {
        paintRow(painter, rows_[std::size_t(firstRow_ + r)], kAxisHeight + r * kRowHeight, right);
    }
    paintMarks(painter, right);
}

void TimingView::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    hoverUs_ = x < kTraceLeft ? -1 : timeAt(x);
    emit hoverMoved(hoverUs_);
    update();
}

void TimingView::leaveEvent(QEvent*) {
    hoverUs_ = -1;
    emit hoverMoved(-1);
    update();
}

// A click on a name or count selects the line, and the right button also asks for its menu, at a
// position within this widget. Over the traces the left button sets cursor A, and the right button
// or Shift with the left sets B. Over the axis there is no line, so the cursor takes the plain
// time and the selection stays.
void TimingView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int line = rowAt(at.y());
    if (at.x() < kTraceLeft) {
        if (line >= 0) {
            select(line);
            if (event->button() == Qt::RightButton) {
                emit lineMenuRequested(line, at);
            }
        }
        return;
    }
    if (line >= 0) {
        select(line);
    }
    const std::int64_t us = snapped(line, at.x());
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))) {
        setCursorB(us);
    } else if (event->button() == Qt::LeftButton) {
        setCursorA(us);
    }
}

// Shift scrolls the rows by one; otherwise each event halves or doubles the span, about the view's
// centre or, when following, its end, not about the pointer.
void TimingView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ShiftModifier) {
        setFirstRow(firstRow_ + (event->angleDelta().y() > 0 ? -1 : 1));
    } else {
        zoom(event->angleDelta().y() > 0 ? 0.5 : 2.0);
    }
    event->accept();
}

void TimingView::keyPressEvent(QKeyEvent* event) {
    // Moves by a share of the visible span, so a key press shifts the picture equally at every
    // zoom: 0.1 of 1000 us is 100 us.
    const auto pan = [this](double spans) {
        following_ = false;
        setStartUs(startUs_ + std::llround(double(spanUs_) * spans));
    };
    const bool control = event->modifiers() & Qt::ControlModifier;
    const auto row = std::find(rows_.begin(), rows_.end(), selected_);
    switch (event->key()) {
    case Qt::Key_Left:
        // Both arms of the conditional must have the same type, so jumpToEdge's result is cast to
        // void; when no edge is found, nothing happens.
        control ? void(jumpToEdge(false)) : pan(-0.1);
        break;
    case Qt::Key_Right:
        control ? void(jumpToEdge(true)) : pan(0.1);
        break;
    case Qt::Key_PageUp:
        pan(-1);
        break;
    case Qt::Key_PageDown:
        pan(1);
        break;
    case Qt::Key_Home:
        following_ = false;
        setStartUs(recording_.beginUs());
        break;
    case Qt::Key_End:
        setFollowing(true);
        // setFollowing repaints but does not emit, so the change of view is announced here.
        emit viewChanged();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.5);
        break;
    case Qt::Key_Minus:
        zoom(2.0);
        break;
    case Qt::Key_Up:
        if (!rows_.empty()) {
            // With nothing selected, or the top row already selected, this selects the top row, so
            // std::prev is never applied to the first row.
            select(row == rows_.end() || row == rows_.begin() ? rows_.front() : *std::prev(row));
        }
        break;
    case Qt::Key_Down:
        if (!rows_.empty()) {
            // Starts at the top when nothing is selected and stays on the last row; the test for
            // end() comes first because std::next must not be applied to it.
            select(row == rows_.end()              ? rows_.front()
                   : std::next(row) == rows_.end() ? *row
                                                   : *std::next(row));
        }
        break;
    default:
        // Other keys go to the base class, which lets them pass on to the parent widget; the
        // return keeps them from being accepted below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The height decides how many rows fit, so the first row is clamped again. The span stays the same
// and the width changes only the scale.
void TimingView::resizeEvent(QResizeEvent*) {
    setFirstRow(firstRow_);
    follow();
    emit viewChanged();
}
