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

} // namespace toolkit
