#pragma once

#include "card/encoding.h"

#include <QColor>
#include <QWidget>

namespace toolkit {

// A rectangle indicator: fill style 0 is solid in its fill colour (lit), 1 is
// transparent, only the outline shows (dark).
class LedIndicator final : public QWidget {
public:
    LedIndicator(QColor fillColor, QWidget* parent);

    card::FillFlag fillStyle() const { return fillStyle_; }
    void setFillStyle(card::FillFlag style);
    QColor fillColor() const { return fillColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fillColor_;
    card::FillFlag fillStyle_ = card::kDark;
};

} // namespace toolkit
