#include "monitor_window/timing_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

TimingView::TimingView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TimingView"));
    setMouseTracking(true);
    setMinimumSize(480, kRowHeight * monitor::kLines + 4);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void TimingView::reset(std::uint32_t initial) {
    initial_ = initial;
    for (auto& line : lines_) {
        line.clear();
    }
    counts_ = {};
    endUs_ = 0;
    startUs_ = 0;
    update();
}

void TimingView::addEdges(const std::vector<monitor::Edge>& edges) {
    for (const monitor::Edge& e : edges) {
        lines_[std::size_t(e.line)].push_back(e);
    }
}

void TimingView::setState(std::uint32_t inputs, std::uint32_t commanded, std::int64_t endUs,
                          const std::array<std::uint64_t, monitor::kLines>& counts) {
    inputs_ = inputs;
    commanded_ = commanded;
    endUs_ = endUs;
    counts_ = counts;
    if (following_) {
        startUs_ = std::max<std::int64_t>(0, endUs_ - spanUs_);
    }
    update();
}

void TimingView::setStartUs(std::int64_t us) {
    startUs_ = std::clamp<std::int64_t>(us, 0, std::max<std::int64_t>(0, endUs_ - spanUs_ / 10));
    update();
}

void TimingView::zoom(double factor) {
    const std::int64_t centre = cursorUs_ >= 0 ? cursorUs_ : startUs_ + spanUs_ / 2;
    const std::int64_t span =
        std::clamp<std::int64_t>(std::int64_t(double(spanUs_) * factor), 1000, 3'600'000'000LL);
    const double where = double(centre - startUs_) / double(spanUs_);
    spanUs_ = span;
    if (!following_) {
        setStartUs(centre - std::int64_t(where * double(span)));
    } else {
        startUs_ = std::max<std::int64_t>(0, endUs_ - spanUs_);
    }
    emit viewChanged();
    update();
}

bool TimingView::levelAt(int line, std::int64_t us) const {
    const auto& edges = lines_[std::size_t(line)];
    const auto after =
        std::upper_bound(edges.begin(), edges.end(), us,
                         [](std::int64_t t, const monitor::Edge& e) { return t < e.us; });
    return after == edges.begin() ? ((initial_ >> line) & 1) != 0 : std::prev(after)->level;
}

int TimingView::xOf(std::int64_t us) const {
    const int width = std::max(1, this->width() - kLabelWidth - 4);
    return kLabelWidth + int(double(us - startUs_) * width / double(spanUs_));
}

void TimingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int right = width() - 4;
    for (int line = 0; line < monitor::kLines; ++line) {
        const int top = 2 + line * kRowHeight;
        const int high = top + 3;
        const int low = top + kRowHeight - 4;
        painter.setPen(Qt::black);
        painter.drawText(QRect(2, top, kLabelWidth - 4, kRowHeight), Qt::AlignVCenter,
                         QString::fromStdString(monitor::lineName(line)) +
                             QStringLiteral(" %1").arg(counts_[std::size_t(line)]));
        if (!((inputs_ >> line) & 1)) {
            // An output: its commanded level, dashed.
            QPen pen(QColor(30, 90, 200), 1, Qt::DashLine);
            painter.setPen(pen);
            const int y = (commanded_ >> line) & 1 ? high : low;
            painter.drawLine(kLabelWidth, y, right, y);
            continue;
        }
        painter.setPen(QPen(QColor(0, 140, 0), 1));
        const auto& edges = lines_[std::size_t(line)];
        auto it = std::upper_bound(edges.begin(), edges.end(), startUs_,
                                   [](std::int64_t t, const monitor::Edge& e) { return t < e.us; });
        bool level = levelAt(line, startUs_);
        int x = kLabelWidth;
        const std::int64_t last = std::min(endUs_, startUs_ + spanUs_);
        for (; it != edges.end() && it->us <= last; ++it) {
            const int xe = std::clamp(xOf(it->us), kLabelWidth, right);
            painter.drawLine(x, level ? high : low, xe, level ? high : low);
            painter.drawLine(xe, high, xe, low);
            x = xe;
            level = it->level;
        }
        painter.drawLine(x, level ? high : low, std::clamp(xOf(last), kLabelWidth, right),
                         level ? high : low);
    }
    if (cursorUs_ >= startUs_ && cursorUs_ <= startUs_ + spanUs_) {
        painter.setPen(QPen(QColor(200, 0, 0), 1));
        const int x = xOf(cursorUs_);
        painter.drawLine(x, 0, x, height());
    }
}

void TimingView::mouseMoveEvent(QMouseEvent* event) {
    const int width = std::max(1, this->width() - kLabelWidth - 4);
    const double x = event->position().x() - kLabelWidth;
    cursorUs_ = x < 0 ? -1 : startUs_ + std::int64_t(x * double(spanUs_) / width);
    emit cursorMoved(cursorUs_);
    update();
}

void TimingView::wheelEvent(QWheelEvent* event) {
    zoom(event->angleDelta().y() > 0 ? 0.5 : 2.0);
    event->accept();
}
