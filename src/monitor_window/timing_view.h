#pragma once

#include "monitor/recording.h"

#include <QWidget>

#include <array>
#include <vector>

// The traces: one row per line, time running left to right, input lines as sampled and
// output lines as commanded (dashed, in another colour), with an edge count per line and
// a cursor that follows the mouse.
class TimingView final : public QWidget {
    Q_OBJECT
public:
    explicit TimingView(QWidget* parent = nullptr);

    void reset(std::uint32_t initial);
    void addEdges(const std::vector<monitor::Edge>& edges);
    void setState(std::uint32_t inputs, std::uint32_t commanded, std::int64_t endUs,
                  const std::array<std::uint64_t, monitor::kLines>& counts);

    // The visible window of time.
    std::int64_t startUs() const { return startUs_; }
    std::int64_t spanUs() const { return spanUs_; }
    void setStartUs(std::int64_t us);
    void zoom(double factor); // < 1 zooms in
    // While following, the view scrolls to keep the newest sample at the right edge.
    void setFollowing(bool following) { following_ = following; }
    bool following() const { return following_; }

    // A line's level at a time, as recorded.
    bool levelAt(int line, std::int64_t us) const;
    std::int64_t endUs() const { return endUs_; }

    static constexpr int kRowHeight = 18;
    static constexpr int kLabelWidth = 70;

signals:
    void cursorMoved(std::int64_t us);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int xOf(std::int64_t us) const;

    std::uint32_t initial_ = 0xFFFFFF;
    std::uint32_t inputs_ = 0;
    std::uint32_t commanded_ = 0;
    std::int64_t endUs_ = 0;
    std::int64_t startUs_ = 0;
    std::int64_t spanUs_ = 1'000'000;
    bool following_ = true;
    std::int64_t cursorUs_ = -1;
    std::array<std::vector<monitor::Edge>, monitor::kLines> lines_{};
    std::array<std::uint64_t, monitor::kLines> counts_{};
};
