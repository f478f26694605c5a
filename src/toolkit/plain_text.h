#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace toolkit {

// Labels show what others wrote too: the card lock's holder, a driver library's failure,
// a file's name. Qt takes any text that looks like markup for rich text, so that a name
// such as "<font color=green>PASS</font>" would be drawn as a green PASS. These make a
// label show its text exactly as written.
QLabel* plainText(QLabel* label);
// Every label in window, as it is now; called once its labels are built.
void plainTextLabels(QWidget& window);
// A tooltip that shows text exactly as written: a tooltip is taken for rich text just as a
// label is, so one that repeats a label's words must say them plain too.
QString plainToolTip(const QString& text);

} // namespace toolkit
