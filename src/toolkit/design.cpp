#include "toolkit/design.h"

#include "forms/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace toolkit {
namespace {

struct Fallback {
    QStringList families;
    QFont::StyleHint hint;
    // Letter spacing, in percent, that brings a near match to the original's widths.
    double spacing = 100;
};

Fallback fallbackFor(const QString& family) {
    const forms::NearMatches matches = forms::nearMatches(family.toStdU16String());
    Fallback fallback{{},
                      matches.kind == forms::FontKind::Serif       ? QFont::Serif
                      : matches.kind == forms::FontKind::SansSerif ? QFont::SansSerif
                                                                   : QFont::AnyStyle,
                      matches.spacing};
    for (const std::u16string_view name : matches.families) {
        if (!name.empty()) {
            fallback.families << QString::fromUtf16(name.data(), qsizetype(name.size()));
        }
    }
    return fallback;
}

// The URW near matches come as Type 1 and as OpenType files of the same faces, and the
// font database may hand out the Type 1 ones, which FreeType opens some twenty times
// slower. The OpenType copies of the faces the main window's first paint shows are
// registered with the program itself, so those are the ones used; the machine's font
// configuration is left as it is.
void preferOpenTypeCopies() {
    static const bool done = [] {
        for (const char* file : {"/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf",
                                 "/usr/share/fonts/opentype/urw-base35/P052-BoldItalic.otf"}) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
        return true;
    }();
    (void)done;
}

// The first of the designed family and its near matches that is installed, looked up
// once per family: handing Qt a missing family makes it search its fallbacks again for
// every font made from it.
QString installedFamily(const QString& family) {
    preferOpenTypeCopies();
    static QHash<QString, QString> resolved;
    if (const auto found = resolved.constFind(family); found != resolved.constEnd()) {
        return *found;
    }
    // One listing of the installed families: asking about a family that is not installed
    // one name at a time makes fontconfig run its substitution rules for each.
    static const QSet<QString> installed = [] {
        QSet<QString> names;
        for (QString family : QFontDatabase::families()) {
            // A family that more than one foundry provides is listed as "Z003 [URW]".
            if (const auto bracket = family.indexOf(QLatin1String(" [")); bracket > 0) {
                family.truncate(bracket);
            }
            names.insert(family);
        }
        return names;
    }();
    QString chosen;
    for (const QString& candidate : QStringList{family} + fallbackFor(family).families) {
        if (installed.contains(candidate)) {
            chosen = candidate;
            break;
        }
    }
    resolved.insert(family, chosen);
    return chosen;
}

} // namespace

QFont designFont(const QString& family, double pointSize, bool bold, bool italic) {
    QFont font;
    const Fallback fallback = fallbackFor(family);
    if (const QString installed = installedFamily(family); !installed.isEmpty()) {
        font.setFamily(installed);
        // Always set, so a font never inherits its window's spacing.
        font.setLetterSpacing(QFont::PercentageSpacing,
                              installed == family ? 100 : fallback.spacing);
    } else {
        font.setFamily(family); // none installed: Qt's own fallback for the style hint
    }
    font.setStyleHint(fallback.hint);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

ApplicationFontWhile::ApplicationFontWhile(const QFont& font)
    : saved_(QApplication::font()) {
    QApplication::setFont(font);
}

ApplicationFontWhile::~ApplicationFontWhile() {
    QApplication::setFont(saved_);
}

QPoint centredClientPosition(QSize client, QMargins margins, QRect available) {
    QRect frame(QPoint(0, 0), client.grownBy(margins));
    frame.moveCenter(available.center());
    return frame.topLeft() + QPoint(margins.left(), margins.top());
}

namespace {

QRect availableFor(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Centres the window again, frame and all, once the window manager has framed it. The
// frame's size is known only after the window is mapped, so it is looked for a few times
// from its first expose on; a bare X server never frames it. The client area is placed
// (setGeometry), not the frame (move): a window manager honours a client position as it
// is, while a frame position can come out shifted by the frame once more.
class CentreWithFrame final : public QObject {
public:
    explicit CentreWithFrame(QWidget& window)
        : QObject(&window)
        , window_(window) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !looking_) {
            looking_ = true;
            look(20);
        }
        return false;
    }

private:
    void look(int triesLeft) {
        QWindow* handle = window_.windowHandle();
        const QMargins margins = handle ? handle->frameMargins() : QMargins();
        if (!margins.isNull()) {
            handle->removeEventFilter(this);
            const QPoint wanted =
                centredClientPosition(window_.size(), margins, availableFor(window_));
            window_.setGeometry(QRect(wanted, window_.size()));
            deleteLater();
        } else if (triesLeft > 0) {
            QTimer::singleShot(25, this, [this, triesLeft] { look(triesLeft - 1); });
        }
    }

    QWidget& window_;
    bool looking_ = false;
};

} // namespace

void centerOnScreen(QWidget& window) {
    const QRect available = availableFor(window);
    if (!available.isValid()) {
        return;
    }
    // QWidget::move places the frame's top-left; before the frame exists it is the
    // client's.
    const QMargins margins =
        window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    window.move(centredClientPosition(window.size(), margins, available) -
                QPoint(margins.left(), margins.top()));
    if (margins.isNull() && !window.isVisible()) {
        window.winId(); // the native window, to hear of its first expose
        window.windowHandle()->installEventFilter(new CentreWithFrame(window));
    }
}

} // namespace toolkit
