// The Qt windows as their layout tables design them: every control's place, caption,
// font, colours, tooltip, state, parent and Tab order read back from the real widgets.
#include "support/tester_windows.h"

#include "forms/layout.h"
#include "session/card_session.h"
#include "toolkit/form_builder.h"
#include "toolkit/gated_timer.h"
#include "toolkit/led_indicator.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>

using testing_support::TesterWindows;

namespace {

// One overload per id type lets the templates below serve both windows. The result is also the
// object name under which the widget is looked up.
QString nameOf(forms::MainControl id) {
    return QString::fromLatin1(forms::controlName(id));
}
QString nameOf(forms::DialogControl id) {
    return QString::fromLatin1(forms::controlName(id));
}

// Reads the caption through whichever class the widget really has. A widget of none of these
// classes gives an empty string, which equals an empty caption in the table.
QString captionOf(const QObject* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (const auto* box = qobject_cast<const QLineEdit*>(control)) {
        return box->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
        return frame->title();
    }
    return {};
}

// Compares one window with its table; the first difference found is the failure.
template <typename Id>
QString differences(const QWidget& window, const forms::FormLayout<Id>& form) {
    // Mismatches are gathered rather than stopping at the first, so one run reports them together.
    // An empty result means the window agrees with its table.
    QStringList why;
    const auto expect = [&why](bool holds, const QString& what) {
        if (!holds) {
            why << what;
        }
    };
    expect(window.windowTitle() == toolkit::qtText(form.caption), QStringLiteral("title"));
    expect(window.size() == QSize(toolkit::px(form.size.width), toolkit::px(form.size.height)),
           QStringLiteral("size"));
    // Qt has no separate flag for a fixed size; equal minimum and maximum sizes are what keep the
    // user from resizing the window.
    expect(window.minimumSize() == window.maximumSize(), QStringLiteral("fixed size"));
    const Qt::WindowFlags flags = window.windowFlags();
    expect(bool(flags & Qt::WindowMinimizeButtonHint) == form.minButton, QStringLiteral("min"));
    expect(bool(flags & Qt::WindowMaximizeButtonHint) == form.maxButton, QStringLiteral("max"));
    // The table's single controlBox value governs both the close button and the system menu.
    expect(bool(flags & Qt::WindowCloseButtonHint) == form.controlBox, QStringLiteral("close"));
    expect(bool(flags & Qt::WindowSystemMenuHint) == form.controlBox, QStringLiteral("menu"));

    std::vector<std::pair<int, const QWidget*>> tabStops;
    std::set<QString> named;
    for (const forms::ControlLayout<Id>& row : form.controls) {
        const QString name = nameOf(row.id);
        named.insert(name);
        // Searches the whole tree, so controls inside frames are found too, and as QObject because
        // timers are not widgets. Asking for all matches exposes a duplicate name, which
        // findChild() would hide by returning just one.
        const auto found = window.findChildren<QObject*>(name);
        if (found.size() != 1) {
            why << QStringLiteral("%1 found %2 times").arg(name).arg(found.size());
            continue;
        }
        const auto say = [&](bool holds, const char* what) {
            expect(holds, name + QStringLiteral(": ") + QString::fromLatin1(what));
        };
        // A timer has no geometry, font or focus, so it is settled here and skips the widget
        // checks.
        if (row.kind == forms::ControlKind::Timer) {
            const auto* timer = qobject_cast<const toolkit::GatedTimer*>(found.front());
            say(timer && timer->isEnabled() == row.enabled, "timer");
            continue;
        }
        const auto* widget = qobject_cast<const QWidget*>(found.front());
        if (!widget) {
            why << name + QStringLiteral(" is not a widget");
            continue;
        }
        const QWidget* parent = widget->parentWidget();
        // A row with a parent must sit directly in the widget of that name; a row without one must
        // be a direct child of the window, not nested in some frame.
        say(row.parent ? parent && parent->objectName() == nameOf(*row.parent) : parent == &window,
            "parent");
        const QRect place = toolkit::qtRect(row.place);
        // For a control that sizes itself the table fixes only the top left corner. Its size must
        // equal its own hint, which depends on the font in use.
        if (row.autoSize) {
            say(widget->pos() == place.topLeft(), "place");
            say(widget->size() == widget->sizeHint(), "sizes itself");
        } else {
            say(widget->geometry() == place, "place and size");
        }
        say(captionOf(widget) == toolkit::qtText(row.caption), "caption");
        // A row's own font replaces the form's font; rows without one fall back to it. Size, bold
        // and italic are then checked apart, so the report names the attribute that is off.
        const QFont font = toolkit::qtFont(row.font.value_or(form.font));
        say(widget->font() == font, "font");
        say(widget->font().pointSizeF() == row.font.value_or(form.font).points, "font size");
        say(widget->font().bold() == row.font.value_or(form.font).bold, "bold");
        say(widget->font().italic() == row.font.value_or(form.font).italic, "italic");
        say(widget->toolTip() == toolkit::qtText(row.toolTip), "tooltip");
        // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also be
        // false when a parent is not shown.
        say(widget->isHidden() == !row.visible, "visible at start");
        // isEnabled() is false as well when a parent is disabled, so a row inside a disabled frame
        // passes only if the row too is marked disabled.
        say(widget->isEnabled() == row.enabled, "enabled at start");
        const bool coloured = row.foreColour || row.backColour;
        // Qt sets this attribute when a widget is given a palette of its own. Rows without colours
        // must not have it, so that they go on inheriting.
        say(widget->testAttribute(Qt::WA_SetPalette) == coloured, "own colours");
        if (row.foreColour) {
            say(widget->palette().color(QPalette::WindowText) == toolkit::qtColour(*row.foreColour),
                "fore colour");
        }
        if (row.backColour) {
            say(widget->palette().color(QPalette::Base) == toolkit::qtColour(*row.backColour),
                "back colour");
        }
        switch (row.kind) {
        case forms::ControlKind::Label: {
            const auto* label = qobject_cast<const QLabel*>(widget);
            say(label != nullptr, "a label");
            // Alignment and wrapping are checked only for labels with a designed box; one that
            // fits its text exactly has no spare room to align in.
            if (label && !row.autoSize) {
                const Qt::Alignment h =
                    row.align == forms::Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
                const Qt::Alignment v = row.middle ? Qt::AlignVCenter : Qt::AlignTop;
                say(label->alignment() == (h | v), "alignment");
                say(label->wordWrap() == row.wordWrap, "word wrap");
            }
            break;
        }
        case forms::ControlKind::TextBox:
        case forms::ControlKind::Display: {
            const auto* box = qobject_cast<const QLineEdit*>(widget);
            // Both kinds are line edits and differ only in that a Display cannot be typed into.
            say(box && box->isReadOnly() == (row.kind == forms::ControlKind::Display), "read-only");
            // A maxLength of 0 in the table means no limit is given, so the widget's own limit is
            // left unchecked.
            say(box && (row.maxLength == 0 || box->maxLength() == row.maxLength), "max length");
            say(box && bool(box->alignment() & Qt::AlignHCenter) ==
                           (row.align == forms::Align::Centre),
                "alignment");
            break;
        }
        case forms::ControlKind::Toggle:
        case forms::ControlKind::Option:
        case forms::ControlKind::Command: {
            const auto* button = qobject_cast<const QPushButton*>(widget);
            const bool checkable = row.kind != forms::ControlKind::Command;
            say(button && button->isCheckable() == checkable, "checkable");
            say(button && button->isChecked() == row.value, "value");
            // Auto-exclusive buttons with the same parent switch each other off, which is why the
            // options need their frames as parents: each frame then holds one independent choice.
            say(button && button->autoExclusive() == (row.kind == forms::ControlKind::Option),
                "exclusive in its frame");
            break;
        }
        case forms::ControlKind::Frame:
            say(qobject_cast<const QGroupBox*>(widget) != nullptr, "a frame");
            break;
        case forms::ControlKind::Shape: {
            const auto* led = dynamic_cast<const toolkit::LedIndicator*>(widget);
            // A Shape row must carry a fill colour; one without it is reported as a mismatch.
            say(led && row.fillColour && led->fillColor() == toolkit::qtColour(*row.fillColour),
                "fill colour");
            say(led && led->fillStyle() == card::kDark, "dark at start");
            break;
        }
        // Never reached, as timers leave the loop earlier; it keeps the switch complete over the
        // kinds.
        case forms::ControlKind::Timer:
            break;
        }
        // Controls with a tab index are collected for the order check below, and the others must
        // refuse focus by Tab, or they would slip extra stops into the user's path.
        if (row.tabIndex) {
            tabStops.emplace_back(*row.tabIndex, widget);
            say(widget->focusPolicy() & Qt::TabFocus, "a Tab stop");
        } else {
            say(!(widget->focusPolicy() & Qt::TabFocus), "no Tab stop");
        }
    }
    // Nothing on the window that its table does not name.
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        const QString name = child->objectName();
        // Widgets without a name are let through, and so are those with the "qt_" prefix, which Qt
        // gives to its internal helpers.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !named.count(name)) {
            why << QStringLiteral("%1 is not in the table").arg(name);
        }
    }
    // The Tab order, read along the window's focus chain.
    std::sort(tabStops.begin(), tabStops.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!tabStops.empty()) {
        std::vector<const QWidget*> chain;
        // The focus chain is a ring through the window's widgets, so the walk starts at the stop
        // with the lowest index and ends on coming back to it. Widgets that are not stops, such as
        // frames, are passed over. Only relative order counts: indexes 5, 0 and 2 are expected as
        // 0, 2, 5.
        const QWidget* at = tabStops.front().second;
        do {
            if (std::any_of(tabStops.begin(), tabStops.end(),
                            [at](const auto& stop) { return stop.second == at; })) {
                chain.push_back(at);
            }
            // The size limit ends the walk as soon as one widget too many has been collected,
            // which already makes the comparison fail.
            at = at->nextInFocusChain();
        } while (at != tabStops.front().second && chain.size() <= tabStops.size());
        std::vector<const QWidget*> expected;
        for (const auto& stop : tabStops) {
            expected.push_back(stop.second);
        }
        expect(chain == expected, QStringLiteral("Tab order"));
    }
    return why.join(QStringLiteral("; "));
}

// Whether a label's text fits its box: by the label's own measure of what it draws (no
// line, nor a word in a wrapped one, wider than the box, and the lines no higher), and by
// what it draws: its top and bottom rows carry no ink, so no line is cut through.
QString whyItDoesNotFit(QLabel& label) {
    const QString name =
        label.objectName() + QStringLiteral(" \"") + label.text() + QStringLiteral("\": ");
    // The contents rectangle leaves out the label's frame and margins, so widths are compared with
    // the room the text really has.
    const QRect box = label.contentsRect();
    const QFontMetrics metrics = label.fontMetrics();
    const bool wraps = label.wordWrap();
    for (const QString& line : label.text().split(QLatin1Char('\n'))) {
        // Wrapping can break a line only between words, so the widest single word decides whether
        // a wrapping label fits. Without wrapping the whole line has to fit.
        const QStringList pieces =
            wraps ? line.split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList{line};
        for (const QString& piece : pieces) {
            if (metrics.horizontalAdvance(piece) > box.width()) {
                return name + QStringLiteral("\"%1\" needs %2 px of %3")
                                  .arg(piece)
                                  .arg(metrics.horizontalAdvance(piece))
                                  .arg(box.width());
            }
        }
    }
    // Text that may take several lines is measured by the label's layout at its present width; a
    // single line needs just the font's height. An exact fit passes: 13 px needed in a 13 px label
    // is fine, 14 px is not.
    const int needed = wraps || label.text().contains(QLatin1Char('\n'))
                           ? label.heightForWidth(label.width())
                           : metrics.height();
    if (needed > label.height()) {
        return name + QStringLiteral("needs %1 px of %2 high").arg(needed).arg(label.height());
    }
    // Measurements can agree while glyphs still touch the border, so the label is also drawn and
    // inspected. For an image 20 pixels high, rows 0 and 19 are scanned, and any pixel that is not
    // the background colour counts as ink.
    const QImage image = label.grab().toImage();
    const QColor background = label.palette().color(label.backgroundRole());
    for (const int y : {0, image.height() - 1}) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                return name + QStringLiteral("ink on its edge at %1,%2").arg(x).arg(y);
            }
        }
    }
    return {};
}

// Takes only label rows that have a caption in the table; the text measured is what the widget
// holds at the time of the call.
template <typename Id>
QStringList labelsThatDoNotFit(const QWidget& window, const forms::FormLayout<Id>& form) {
    QStringList why;
    for (const forms::ControlLayout<Id>& row : form.controls) {
        if (row.kind == forms::ControlKind::Label && !row.caption.empty()) {
            auto* label = window.findChild<QLabel*>(nameOf(row.id));
            // A label that cannot be found is reported by its bare name instead of being skipped.
            const QString failure = label ? whyItDoesNotFit(*label) : nameOf(row.id);
            if (!failure.isEmpty()) {
                why << failure;
            }
        }
    }
    return why;
}

} // namespace

// Qt Test runs each private slot as a test. Each one builds its own TesterWindows, so text typed
// or dialogs opened in one do not carry over to the next.
class DesignedLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void theMainWindowIsBuiltAsItsTableSays() {
        TesterWindows windows;
        const QString why = differences(*windows.form, forms::mainFormLayout());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The address box must hold the focus at start, so that a user can type without clicking
        // first.
        QCOMPARE(windows.form->focusWidget(), windows.text1());
    }
    // With the font each label gets here, whatever near match stands in for its face.
    void everyDesignedLabelsTextFitsItsBox() {
        TesterWindows windows;
        // Locking an address opens the settings dialog, whose labels are measured below; it has to
        // come before dialog() is dereferenced.
        windows.lock(QStringLiteral("300"));
        QStringList why = labelsThatDoNotFit(*windows.form, forms::mainFormLayout());
        why += labelsThatDoNotFit(*windows.dialog(), forms::propertiesLayout());
        // And the notice in the texts it shows.
        auto* notice = windows.main<QLabel>("CardNotice");
        // The notice's text changes with how the card was chosen, so its one box has to fit both
        // of these.
        for (const QString& text : {QString::fromLatin1(CardSession::simulatedCardLabel()),
                                    QStringLiteral("Simulated card (--simulated)")}) {
            notice->setText(text);
            if (const QString failure = whyItDoesNotFit(*notice); !failure.isEmpty()) {
                why << failure;
            }
        }
        QVERIFY2(why.isEmpty(), qPrintable(why.join(QStringLiteral("; "))));
    }
    // The tools beside the designed windows can be found: the credits name their keys and
    // the right-click, and the context menu shows each key and a tooltip naming it.
    void theToolsAreNamedWithTheirKeys() {
        TesterWindows windows;
        const QString credits = windows.main<QLabel>("Label3")->text();
        QVERIFY2(credits.contains(QLatin1String("Card Check: Ctrl+Shift+K")), qPrintable(credits));
        QVERIFY2(credits.contains(QLatin1String("Input Monitor: Ctrl+Shift+M")),
                 qPrintable(credits));
        QVERIFY2(credits.contains(QLatin1String("right-click")), qPrintable(credits));

        QStringList shown;
        // Queued before the menu is opened, because the list is checked straight after sendEvent()
        // returns: this has to run while the menu is still up. If no menu is active, the list
        // stays empty and the comparisons below fail.
        QTimer::singleShot(0, [&shown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                return;
            }
            shown << QString::number(menu->toolTipsVisible());
            for (const QAction* action : menu->actions()) {
                // Each action becomes one string of text, shortcut, shortcut visibility and
                // tooltip, split by bars, such as "Card Check...|Ctrl+Shift+K|1|" followed by the
                // tooltip. The portable form spells keys the same on all platforms.
                shown << action->text() + QLatin1Char('|') +
                             action->shortcut().toString(QKeySequence::PortableText) +
                             QLatin1Char('|') +
                             QString::number(action->isShortcutVisibleInContextMenu()) +
                             QLatin1Char('|') + action->toolTip();
            }
            // Closing the menu ends its event loop, so that sendEvent() can return.
            menu->close();
        });
        const QPoint at(toolkit::px(3000), toolkit::px(3000)); // on the credits
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, windows.form->mapToGlobal(at));
        QApplication::sendEvent(windows.main<QLabel>("Label3"), &event);
        // value(0) yields an empty string for an empty list, where an index would be out of range.
        QCOMPARE(shown.value(0), QStringLiteral("1"));
        // One entry for the tooltip setting plus two actions; this also guards the indexing below.
        QCOMPARE(shown.size(), 3);
        QVERIFY2(shown[1].startsWith(QLatin1String("Card Check...|Ctrl+Shift+K|1|")) &&
                     shown[1].endsWith(QLatin1String("(Ctrl+Shift+K)")),
                 qPrintable(shown[1]));
        QVERIFY2(shown[2].startsWith(QLatin1String("Input Monitor...|Ctrl+Shift+M|1|")) &&
                     shown[2].endsWith(QLatin1String("(Ctrl+Shift+M)")),
                 qPrintable(shown[2]));
    }
    void theDialogIsBuiltAsItsTableSays() {
        TesterWindows windows;
        windows.lock(QStringLiteral("300"));
        // Ends the test here if no dialog came up, before the pointer is dereferenced.
        QVERIFY(windows.dialog());
        const QString why = differences(*windows.dialog(), forms::propertiesLayout());
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
};

// Supplies a main() with a QApplication, which widgets need before they can be created. The moc
// output is included after it because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_MAIN(DesignedLayoutTest)
#include "designed_layout_test.moc"
