#pragma once

#include "monitor/recording.h"
#include "monitor/writers.h"

#include <QLine>
#include <QPixmap>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The traces, as a logic analyser shows them: a time axis with a grid along the top, then
// one row per line (spaced so that a low line is never taken for the next one's high),
// its name and its edge count in columns of their own, inputs in green and outputs in
// blue, gaps hatched, a new period marked on the axis. Reads the recording it is given by
// index: drawing costs one summary per pixel column, however many edges there are.
//
// Two cursors snap to edges: A with the left button, B with the right (or Shift and the
// left). Keys: Left/Right pan a tenth of the span, Page Up/Page Down a span, Home/End go
// to the ends, + and - zoom about the centre, Up/Down choose a line, Ctrl+Right and
// Ctrl+Left move cursor A to the chosen line's next and previous edge.
class TimingView final : public QWidget {
    Q_OBJECT
public:
    explicit TimingView(const monitor::Recording& recording, QWidget* parent = nullptr);

    // The visible window of time.
    std::int64_t startUs() const { return startUs_; }
    std::int64_t spanUs() const { return spanUs_; }
    void setStartUs(std::int64_t us);
    // Zooms about the centre of the view; < 1 zooms in.
    void zoom(double factor);
    // While following, the view keeps the newest sample at its right edge.
    void setFollowing(bool following);
    bool following() const { return following_; }
    // The recording has grown or been cleared: redraws, and scrolls when following.
    void recordingChanged();

    // Lines now outputs, drawn as such.
    void setOutputs(std::uint32_t lines);
    // Where triggers came, marked on the axis.
    void setTriggers(std::vector<std::int64_t> us);

    // The lines' names, their order of rows and which are hidden.
    const monitor::LineNames& names() const { return names_; }
    void renameLine(int line, const QString& name);
    const std::vector<int>& rows() const { return rows_; }
    void hideLine(int line);
    void showAllLines();
    void moveLine(int line, int by);
    int rowAt(int y) const; // the line drawn at y, or -1

    int selectedLine() const { return selected_; }
    void select(int line);
    std::optional<std::int64_t> cursorA() const { return cursorA_; }
    std::optional<std::int64_t> cursorB() const { return cursorB_; }
    void setCursorA(std::optional<std::int64_t> us);
    void setCursorB(std::optional<std::int64_t> us);
    // Moves cursor A to the selected line's next (or previous) edge; false when none.
    bool jumpToEdge(bool next);
    // The time under x, and the nearest edge of line within a few pixels of it.
    std::int64_t timeAt(int x) const;
    std::int64_t snapped(int line, int x) const;

    // Rows scrolled off the top, for a window too short to show them all.
    int firstRow() const { return firstRow_; }
    void setFirstRow(int row);
    int visibleRows() const;

    // A grid line of the time axis, and its time where it is written beside it.
    struct AxisMark {
        int x = 0;
        QString time;
        bool written = false;   // it fits between the names' column and the traces' end
        bool onTheLeft = false; // written left of its line, not right
    };
    std::vector<AxisMark> axisMarks() const;

    static constexpr int kAxisHeight = 20;
    static constexpr int kRowHeight = 22;
    static constexpr int kNameWidth = 66;
    static constexpr int kCountWidth = 62;
    static constexpr int kTraceLeft = kNameWidth + kCountWidth + 4;
    static constexpr int kLeastTraceWidth = 130;

signals:
    // The span shown or where it starts changed.
    void viewChanged();
    void cursorsChanged();
    void hoverMoved(std::int64_t us); // -1 when off the traces
    void rowsChanged();
    // Asked for a line's menu (rename, hide, move) at a point of this widget.
    void lineMenuRequested(int line, const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int traceWidth() const;
    int xOf(std::int64_t us) const;
    double usPerPixel() const;
    void follow();
    void clampStart();
    void paintAxis(QPainter& painter);
    void paintRow(QPainter& painter, int line, int top, int right);
    void paintGaps(QPainter& painter, int right);
    void paintMarks(QPainter& painter, int right);

    const monitor::Recording& recording_;
    monitor::LineNames names_ = monitor::defaultLineNames();
    std::vector<int> rows_;
    std::uint32_t outputs_ = 0;
    std::vector<std::int64_t> triggers_;
    std::int64_t startUs_ = 0;
    std::int64_t spanUs_ = 1'000'000;
    bool following_ = true;
    std::int64_t hoverUs_ = -1;
    std::optional<std::int64_t> cursorA_;
    std::optional<std::int64_t> cursorB_;
    int selected_ = -1;
    int firstRow_ = 0;
    // Kept between paints: one summary a pixel column, what a row draws, and each row's
    // name and count laid out.
    std::vector<monitor::Recording::Span> columns_;
    QVector<QLine> lines_;
    QVector<QRect> blocks_;
    struct Label {
        QStaticText name;
        QStaticText edges;
        std::uint64_t count = 0;
        bool laidOut = false;
    };
    std::array<Label, monitor::kLines> labels_{};
    QPixmap hatch_; // the gaps' hatch, the view's size
};
