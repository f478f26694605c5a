// The start-up benchmark's floor is the main window as designed: the same controls, in
// the same order, with the same texts, fonts, colours and places, in its start state.
#include "floor_windows.h"
#include "main_window/main_form.h"
#include "support/recording_driver.h"
#include "support/recording_messages.h"
#include "toolkit/design.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// One control as it shows, in words, so that a difference reads as what differs.
QString described(const QWidget& control, const QWidget& window) {
    // Stays empty for a control of any other class; its class, place, font and colours are still
    // compared.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        text = label->text() + QStringLiteral(" align %1").arg(int(label->alignment())) +
               (label->wordWrap() ? QStringLiteral(" wrapped") : QString());
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        text =
            edit->text() + QStringLiteral(" align %1 max %2%3")
                               .arg(int(edit->alignment()))
                               .arg(edit->maxLength())
                               .arg(edit->isReadOnly() ? QStringLiteral(" read-only") : QString());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        text = button->text() + (button->isCheckable() ? QStringLiteral(" checkable") : QString());
    } else if (const auto* box = qobject_cast<const QGroupBox*>(&control)) {
        text = box->title();
    }
    const QFont font = control.font();
    // Measured from the window, not the parent: a button at 10,20 in a panel at 100,50 reads
    // 110,70.
    const QRect place(control.mapTo(&window, QPoint(0, 0)), control.size());
    // Each arg call fills the lowest markers still open, so the calls must keep the order of %1 to
    // %17. The class name is part of the text, so a control of another class differs even if it
    // looks the same. States such as hidden or disabled add a word only when they apply.
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6, %7 %8 pt%9%10 spacing %11, text %12, base "
                          "%13, tip \"%14\"%15%16%17")
        .arg(QLatin1String(control.metaObject()->className()), text)
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(font.family())
        .arg(font.pointSizeF())
        .arg(font.bold() ? QStringLiteral(" bold") : QString(),
             font.italic() ? QStringLiteral(" italic") : QString())
        .arg(font.letterSpacing())
        .arg(control.palette().color(QPalette::WindowText).name(),
             control.palette().color(QPalette::Base).name(), control.toolTip(),
             control.isHidden() ? QStringLiteral(" hidden") : QString(),
             control.isEnabled() ? QString() : QStringLiteral(" disabled"),
             control.focusPolicy() == Qt::TabFocus ? QStringLiteral(" tab focus") : QString());
}

// Takes the controls at every depth, in the order of their parents' child lists, so that two
// windows with the same controls created in another order give different lists.
QStringList controls(const QWidget& window) {
    QStringList all;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        all << described(*control, window);
    }
    return all;
}

} // namespace

class FloorWindowTest : public QObject {
    Q_OBJECT
private slots:
    void designedLayoutIsTheMainWindowsLayout() {
        // The driver and the messages are declared before the form, so that they are destroyed
        // after it.
        testing_support::RecordingDriver driver;
        testing_support::RecordingMessages messages;
        MainForm form(driver, messages);
        toolkit::centerOnScreen(form); // as the program places it
        form.show();
        // Made while the form is still showing, so both windows are compared in their shown state.
        const std::unique_ptr<QWidget> floor = floor_windows::showDesignedLayout();

        // The windows themselves come first, since controls lists only what is inside them.
        QCOMPARE(floor->windowTitle(), form.windowTitle());
        QCOMPARE(floor->size(), form.size());
        QCOMPARE(floor->windowFlags(), form.windowFlags());
        QCOMPARE(floor->font(), form.font());
        QCOMPARE(floor->pos(), form.pos());
        const QStringList designed = controls(form);
        // Title, caption, clock; address box, lock, card notice; credits; three output
        // panels of eight LEDs and eight buttons; three input panels with their display;
        // the Auto Test button.
        QCOMPARE(designed.size(), 3 + 3 + 1 + 3 * (1 + 8 * 2) + 3 * 2 + 1);
        // Compares text with text, so a failure names the control and what differs. The count
        // before it, 65 in all, is needed because two lists lacking the same control, or two empty
        // ones, would be equal.
        QCOMPARE(controls(*floor), designed);
        // Having no focus is described as an empty text, which no control gives, so it matches
        // only a window that has none either.
        QCOMPARE(floor->focusWidget() ? described(*floor->focusWidget(), *floor) : QString(),
                 form.focusWidget() ? described(*form.focusWidget(), form) : QString());
    }

    void oneLabelWindowShowsOneLineOfText() {
        const std::unique_ptr<QWidget> window = floor_windows::showOneLabel();
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front()->text(), QStringLiteral("Base Address"));
        // Counts widgets of every class, so the label must be the window's only child.
        QCOMPARE(window->findChildren<QWidget*>().size(), 1);
        // The barest window has no child widgets at all.
        QVERIFY(floor_windows::showEmpty()->findChildren<QWidget*>().isEmpty());
    }
};

QTEST_MAIN(FloorWindowTest)
#include "floor_window_test.moc"
