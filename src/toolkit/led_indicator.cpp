/*
 * Draws a black outline, filled only while the style is lit; a changed style schedules a repaint.
 */
#include "toolkit/led_indicator.h"

#include <QPainter>

namespace toolkit {

LedIndicator::LedIndicator(QColor fillColor, QWidget* parent)
    : QWidget(parent)
    , fillColor_(fillColor) {}

void LedIndicator::setFillStyle(card::FillFlag style) {
    if (style != fillStyle_) {
        fillStyle_ = style;
        update();
    }
}

void LedIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(fillStyle_ == card::kLit ? QBrush(fillColor_) : QBrush(Qt::NoBrush));
    // A one-pixel outline reaches a pixel past the given size, so a 10 by 10 widget draws 9 by 9.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace toolkit
