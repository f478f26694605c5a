/*
 * Measures and paints wrapped or multi-line plain text through one layout routine, so the height
 * reported for a width is the height later painted. Both paths first ask drawsItsLines(); rich
 * text and a single unwrapped line go to QLabel instead. Nothing is cached: each call lays the
 * text out again from the label's present text, font and alignment.
 */
#include "toolkit/design_label.h"

#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

namespace toolkit {

bool DesignLabel::drawsItsLines() const {
    const bool plain = textFormat() == Qt::PlainText ||
                       (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return plain && (wordWrap() || text().contains(QLatin1Char('\n')));
}

int DesignLabel::layOut(QTextLayout& layout, int width) const {
    QString shown = text();
    // QTextLayout does not break at a line feed; the line separator is what starts a new line
    // there.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        // The line gap is left out and each line rounds up to whole pixels: ascent 10.2 and
        // descent 2.9 add 14, so five lines take 70.
        height += qCeil(line.ascent() + line.descent());
    }
    layout.endLayout();
    return qCeil(height);
}

int DesignLabel::textHeight(int width) const {
    QTextLayout layout;
    return layOut(layout, width);
}

int DesignLabel::heightForWidth(int width) const {
    if (!drawsItsLines()) {
        return QLabel::heightForWidth(width);
    }
    const QMargins margins = contentsMargins();
    return textHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

void DesignLabel::paintEvent(QPaintEvent* event) {
    if (!drawsItsLines()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect box = contentsRect();
    QTextLayout layout;
    const int height = layOut(layout, box.width());
    int top = box.top();
    // Text taller than the box gets a negative offset when centred: 70 in a box of 60 starts 5 px
    // above it.
    if (alignment() & Qt::AlignVCenter) {
        top += (box.height() - height) / 2;
    } else if (alignment() & Qt::AlignBottom) {
        top += box.height() - height;
    }
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(box.left(), top));
}

} // namespace toolkit
