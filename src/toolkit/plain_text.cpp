#include "toolkit/plain_text.h"

#include <QLabel>

namespace toolkit {

QLabel* plainText(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

void plainTextLabels(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        plainText(label);
    }
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return text; // no tooltip at all
    }
    // Rich text whose every character is escaped, its line breaks and spaces kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

} // namespace toolkit
