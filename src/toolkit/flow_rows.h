#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Lays its items out left to right in rows, starting a new row where the next item no
// longer fits the width: a window's controls go into more rows as it gets narrower, never
// cut. Each item keeps the width it asks for. Its least size is the narrowest one (the
// widest item) at the height its rows take there, so a window holding it can be made no
// smaller than its controls need; at any wider width it takes only the height its rows
// need there (height for width).
class FlowRows final : public QLayout {
public:
    explicit FlowRows(QWidget* parent = nullptr);
    ~FlowRows() override;

    // Where the rows break when the window is as wide as it asks to be (its size hint):
    // the item added next begins a row there.
    void preferBreak();

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures where `apply` is false) and returns
    // the height taken, margins included.
    int arrange(const QRect& rect, bool apply) const;
    // The space between items along a row (PM_LayoutHorizontalSpacing) or between rows.
    int gap(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> items_;
    QList<int> breaks_; // indices of the items that begin a row in the size hint
};
