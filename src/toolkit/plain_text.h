#pragma once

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

} // namespace toolkit
