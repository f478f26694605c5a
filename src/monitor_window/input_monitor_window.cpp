/*
 * A Qt window that samples a card's input lines, draws them as traces, and measures, triggers on
 * and exports them. startOrPause() sets the sampler off; a 50 ms timer then runs refresh(), which
 * drains the sampler into recording_, through capture_ when a trigger is set. The readouts, the
 * scroll bars and the exports draw on recording_. armed_ and base_ say what the recording was made
 * with, and a Start with other values begins a new one. While problem_ holds text, it takes the
 * place of the status.
 */
#include "monitor_window/input_monitor_window.h"

#include "card/hex_text.h"
#include "card/lines.h"
#include "monitor/writers.h"
#include "monitor_window/timing_view.h"
#include "timestamp/timestamp.h"
#include "toolkit/flow_rows.h"
#include "toolkit/plain_text.h"
#include "toolkit/write_file.h"
#include "version/version.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>

namespace {

// us is stored as the list item's data and is the value periodUs() reads back; the text is for
// show.
struct PeriodChoice {
    const char* text;
    int us;
};
// 1000 has to stay in the table, as the constructor looks it up with findData() for the first
// choice.
constexpr PeriodChoice kPeriods[] = {
    {"100 us", 100}, {"200 us", 200},  {"500 us", 500},  {"1 ms", 1000},     {"2 ms", 2000},
    {"5 ms", 5000},  {"10 ms", 10000}, {"50 ms", 50000}, {"100 ms", 100000}, {"500 ms", 500000}};

// The trigger kinds, in the order of their list.
enum TriggerChoice { kNoTrigger, kRising, kFalling, kPattern };

QString seconds(std::int64_t us) {
    return QString::fromStdString(monitor::secondsText(us)) + QStringLiteral(" s");
}

// A length of time in the unit that reads best.
QString lengthText(std::int64_t us) {
    // The magnitude picks the unit and the signed value is printed, so -1500 gives -1.500 ms, as
    // happens when cursor B lies before A.
    const double magnitude = std::fabs(double(us));
    if (magnitude >= 1e6) {
        return QString::number(double(us) / 1e6, 'f', 6) + QStringLiteral(" s");
    }
    if (magnitude >= 1e3) {
        return QString::number(double(us) / 1e3, 'f', 3) + QStringLiteral(" ms");
    }
    return QString::number(us) + QStringLiteral(" us");
}

// The period must not be 0, which showCursors() sees to; it may be negative, as the time from A to
// B can be. 500 us gives 2.000 kHz, 2000 us gives 500.000 Hz.
QString frequencyText(std::int64_t periodUs) {
    const double hertz = 1e6 / std::fabs(double(periodUs));
    return hertz >= 1000 ? QString::number(hertz / 1000, 'f', 3) + QStringLiteral(" kHz")
                         : QString::number(hertz, 'f', 3) + QStringLiteral(" Hz");
}

// A line of text the window writes as it goes, wrapped at words into a height of `lines`
// lines that stays the same whatever it says: the layout does not move as it changes.
QLabel* readout(const QString& objectName, int lines, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(lines > 1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored across, so that a long text cannot widen the window; fixed in height, which the line
    // count sets below.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QMargins m = label->contentsMargins();
    label->setFixedHeight(lines * label->fontMetrics().lineSpacing() + m.top() + m.bottom());
    return label;
}

} // namespace

// setup_.driver must not be null: the sampler is made from it here. setup_ must also be declared
// before sampler_ in the class, as members are initialised in the order of their declaration.
InputMonitorWindow::InputMonitorWindow(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , setup_(std::move(setup))
    , sampler_(std::make_unique<monitor::Sampler>(
          *setup_.driver, setup_.timing ? *setup_.timing : monitor::Timing::system())) {
    setObjectName(QStringLiteral("InputMonitorWindow"));
    setWindowTitle(QStringLiteral("Korvix Input Monitor"));
    base_ = setup_.base;
    auto* layout = new QVBoxLayout(this);

    // The settings in rows that wrap: two rows at the size the window asks for, more as it
    // is made narrower, so that it fits beside the main window on a small screen. Controls
    // that read together (a label and its box, a pair of buttons) stay on one row.
    auto* settings = new FlowRows;
    const auto together = [this, settings](std::initializer_list<QWidget*> controls) {
        auto* group = new QWidget(this);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* control : controls) {
            row->addWidget(control);
        }
        settings->addWidget(group);
    };
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("Period"));
    for (const PeriodChoice& p : kPeriods) {
        period_->addItem(QString::fromLatin1(p.text), p.us);
    }
    period_->setCurrentIndex(period_->findData(1000));
    together({new QLabel(QStringLiteral("Sample every"), this), period_});
    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("StartPause"));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("Clear"));
    together({start_, clear});
    auto* zoomIn = new QPushButton(QStringLiteral("Zoom in"), this);
    zoomIn->setObjectName(QStringLiteral("ZoomIn"));
    auto* zoomOut = new QPushButton(QStringLiteral("Zoom out"), this);
    zoomOut->setObjectName(QStringLiteral("ZoomOut"));
    together({zoomIn, zoomOut});
    auto* vcd = new QPushButton(QStringLiteral("Export VCD..."), this);
    vcd->setObjectName(QStringLiteral("ExportVcd"));
    auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("ExportCsv"));
    together({vcd, csv});

    settings->preferBreak();
    triggerKind_ = new QComboBox(this);
    triggerKind_->setObjectName(QStringLiteral("TriggerKind"));
    // In the order of TriggerChoice, because armedChosen() compares the list's index with those
    // values.
    triggerKind_->addItems({QStringLiteral("None"), QStringLiteral("Rising edge"),
                            QStringLiteral("Falling edge"), QStringLiteral("Pattern")});
    triggerLine_ = new QComboBox(this);
    triggerLine_->setObjectName(QStringLiteral("TriggerLine"));
    for (int line = 0; line < monitor::kLines; ++line) {
        triggerLine_->addItem(QString::fromStdString(monitor::lineName(line)), line);
    }
    together({new QLabel(QStringLiteral("Trigger"), this), triggerKind_, triggerLine_});
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("TriggerPattern"));
    pattern_->setPlaceholderText(QStringLiteral("A0=1,B3=0"));
    pattern_->setMaximumWidth(140);
    together({pattern_});
    pre_ = new QSpinBox(this);
    pre_->setObjectName(QStringLiteral("TriggerPre"));
    pre_->setRange(0, 3'600'000);
    pre_->setSuffix(QStringLiteral(" ms"));
    together({new QLabel(QStringLiteral("Before it"), this), pre_});
    single_ = new QCheckBox(QStringLiteral("Single"), this);
    single_->setObjectName(QStringLiteral("TriggerSingle"));
    single_->setToolTip(QStringLiteral("Stop after one span of the view from the trigger on"));
    realtime_ = new QCheckBox(QStringLiteral("Real-time"), this);
    realtime_->setObjectName(QStringLiteral("Realtime"));
    realtime_->setToolTip(QStringLiteral(
        "Ask for a real-time scheduling class for the sampling, from the next Start"));
    together({single_, realtime_});
    layout->addLayout(settings);

    // The status, wrapped: it is longer than a narrow window is wide.
    status_ = readout(QStringLiteral("Status"), 3, this);
    layout->addWidget(status_);

    auto* traces = new QGridLayout;
    traces->setSpacing(0);
    view_ = new TimingView(recording_, this);
    traces->addWidget(view_, 0, 0);
    rowsBar_ = new QScrollBar(Qt::Vertical, this);
    rowsBar_->setObjectName(QStringLiteral("Rows"));
    traces->addWidget(rowsBar_, 0, 1);
    pan_ = new QScrollBar(Qt::Horizontal, this);
    pan_->setObjectName(QStringLiteral("Pan"));
    traces->addWidget(pan_, 1, 0);
    layout->addLayout(traces, 1);

    // What is under the mouse, and what the cursors measure, each in as many lines as it
    // was given and never more, so the traces above keep their room.
    cursor_ = readout(QStringLiteral("Cursor"), 2, this);
    layout->addWidget(cursor_);
    measure_ = readout(QStringLiteral("Measure"), 3, this);
    layout->addWidget(measure_);
    cursor_->setText(QStringLiteral(" "));
    measure_->setText(
        QStringLiteral("Left click: cursor A, right click: cursor B; Ctrl+Left/Right: edges"));

    // Left stopped here: startOrPause() starts it. refresh() also reads from it whether sampling
    // was meant to be going on.
    redraw_ = new QTimer(this);
    redraw_->setInterval(50);
    connect(redraw_, &QTimer::timeout, this, &InputMonitorWindow::refresh);
    connect(start_, &QPushButton::clicked, this, &InputMonitorWindow::startOrPause);
    connect(clear, &QPushButton::clicked, this, &InputMonitorWindow::clear);
    connect(zoomIn, &QPushButton::clicked, this, [this] { view_->zoom(0.5); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { view_->zoom(2.0); });
    connect(vcd, &QPushButton::clicked, this, [this] { exportClicked(true); });
    connect(csv, &QPushButton::clicked, this, [this] { exportClicked(false); });
    connect(period_, &QComboBox::currentIndexChanged, this, &InputMonitorWindow::periodChosen);
    connect(pan_, &QScrollBar::valueChanged, this, [this](int value) {
        // syncPan() moves the bar itself; taking that for the user's hand would write the start
        // back rounded to the bar's steps and change whether the view follows.
        if (panning_) {
            return;
        }
        const std::int64_t unit = std::max<std::int64_t>(1, view_->spanUs() / 100);
        // Following is turned on when the bar is pulled to its right end while sampling; any other
        // place turns it off, so the view stays where it was put.
        view_->setFollowing(value >= pan_->maximum() && sampling());
        view_->setStartUs(recording_.beginUs() + std::int64_t(value) * unit);
    });
    connect(rowsBar_, &QScrollBar::valueChanged, view_, &TimingView::setFirstRow);
    connect(view_, &TimingView::rowsChanged, this, &InputMonitorWindow::syncPan);
    connect(view_, &TimingView::viewChanged, this, [this] {
        syncPan();
        showStatus();
    });
    connect(view_, &TimingView::cursorsChanged, this, &InputMonitorWindow::showCursors);
    connect(view_, &TimingView::hoverMoved, this, &InputMonitorWindow::showHover);
    connect(view_, &TimingView::lineMenuRequested, this, &InputMonitorWindow::lineMenu);
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    toolkit::plainTextLabels(*this); // the status shows others' words: a lock's holder, a driver's
    refresh();
}

// Stops sampling before the members go. closeEvent() cannot be relied on for this, as it does not
// run when the window is deleted without being closed.
InputMonitorWindow::~InputMonitorWindow() {
    sampler_->stop();
}

int InputMonitorWindow::periodUs() const {
    return period_->currentData().toInt();
}

// us must be one of kPeriods. For another value findData() gives -1, which leaves nothing chosen,
// and periodUs() then returns 0.
void InputMonitorWindow::setPeriodUs(int us) {
    period_->setCurrentIndex(period_->findData(us));
}

void InputMonitorWindow::periodChosen() {
    // Sampling goes on at the new period: a new stretch, marked, nothing cleared.
    if (sampling()) {
        sampler_->setPeriodUs(periodUs());
    }
    showStatus();
}

// No value comes back both for no trigger and for a bad pattern, and only the bad pattern sets
// *error. The caller has to look at *error, or a mistyped pattern would start sampling without a
// trigger.
std::optional<InputMonitorWindow::Armed> InputMonitorWindow::armedChosen(QString* error) const {
    Armed armed;
    // Widened before the multiplication: the largest setting, 3,600,000 ms, is 3,600,000,000 us,
    // more than a 32-bit int holds.
    armed.preUs = std::int64_t(pre_->value()) * 1000;
    armed.single = single_->isChecked();
    switch (triggerKind_->currentIndex()) {
    case kRising:
    case kFalling:
        armed.trigger.kind = triggerKind_->currentIndex() == kRising
                                 ? monitor::Trigger::Kind::Rising
                                 : monitor::Trigger::Kind::Falling;
        armed.trigger.line = triggerLine_->currentData().toInt();
        return armed;
    case kPattern: {
        const card::OrRefused<monitor::Trigger> pattern =
            monitor::parseTrigger(pattern_->text().trimmed().toStdString());
        // parseTrigger() also takes an edge such as B3:rising, which is not wanted from this
        // field.
        if (!pattern || pattern->kind != monitor::Trigger::Kind::Pattern) {
            *error = QStringLiteral("The pattern is lines and levels, as A0=1,B3=0");
            return std::nullopt;
        }
        armed.trigger = *pattern;
        return armed;
    }
    default:
        return std::nullopt;
    }
}

// The settings are read and prepare() is asked before anything is cleared, so a mistyped pattern
// or a refusal there leaves the recording as it was.
void InputMonitorWindow::startOrPause() {
    if (sampling()) {
        pause();
        return;
    }
    QString error;
    const std::optional<Armed> armed = armedChosen(&error);
    if (!error.isEmpty()) {
        problem_ = error;
        showStatus();
        return;
    }
    if (setup_.prepare) {
        if (const card::Refusal refused = setup_.prepare()) {
            problem_ = QString::fromStdString(refused.reason());
            showStatus();
            return;
        }
    }
    const std::int16_t base = setup_.followBase ? setup_.followBase() : setup_.base;
    // Another card's lines, or another trigger, or a single capture that has ended: a
    // recording of its own. Otherwise Start goes on with this one.
    const bool fresh = base != base_ || armed != armed_ ||
                       (capture_ && capture_->state() == monitor::Capture::State::Done);
    // A capture that is done passes nothing more on, so going on with it would add nothing to the
    // recording.
    if (fresh) {
        sampler_->reset();
        recording_.clear();
        capture_.reset();
        base_ = base;
        armed_ = armed;
        if (armed) {
            // For a single capture, the time after the trigger is the span shown less preUs: 100
            // ms shown with 20 ms before it leaves 80 ms. At least one period is kept, as a postUs
            // of 0 or less means no end, and the capture would never be done.
            const std::int64_t post =
                armed->single ? std::max<std::int64_t>(view_->spanUs() - armed->preUs, periodUs())
                              : 0;
            capture_.emplace(recording_, monitor::Capture::Options{armed->trigger, armed->preUs,
                                                                   post, armed->single});
        }
        view_->recordingChanged();
    }
    problem_.clear();
    // If the sampler refuses, the timer is not started and the button still says Start, but a
    // fresh recording has already been emptied by now.
    if (const card::Refusal refused =
            sampler_->start({base_, periodUs(), {true, true, true}, 0, realtime_->isChecked()})) {
        problem_ = QString::fromStdString(refused.reason());
        showStatus();
        return;
    }
    start_->setText(QStringLiteral("Pause"));
    view_->setFollowing(true);
    redraw_->start();
    refresh();
}

// The timer is stopped before refresh(), which would otherwise take the stopped sampler for one
// that stopped by itself. That refresh() still drains what was sampled up to the stop.
void InputMonitorWindow::pause() {
    sampler_->stop();
    redraw_->stop();
    start_->setText(QStringLiteral("Start"));
    refresh();
    view_->setFollowing(false);
}

void InputMonitorWindow::clear() {
    const bool wasSampling = sampling();
    sampler_->reset();
    recording_.clear();
    capture_.reset();
    // With armed_ empty, startOrPause() finds a chosen trigger different and makes a new capture_.
    // If armed_ were left, the trigger would seem unchanged and sampling would go on with no
    // capture at all.
    armed_.reset();
    view_->recordingChanged();
    start_->setText(QStringLiteral("Start"));
    redraw_->stop();
    // startOrPause() reads the controls and calls prepare() anew, so it can be refused, and the
    // window then stays stopped.
    if (wasSampling) {
        startOrPause();
    }
    refresh();
}

// Pausing first keeps sampling from running on behind a closed window; what was recorded is not
// cleared.
void InputMonitorWindow::closeEvent(QCloseEvent* event) {
    if (sampling()) {
        pause();
    }
    QWidget::closeEvent(event);
}

void InputMonitorWindow::refresh() {
    // With a trigger set, events reach recording_ through capture_, which passes on what lies
    // around triggers. The cast gives both branches the one type Sink&.
    monitor::Sink& sink = capture_ ? static_cast<monitor::Sink&>(*capture_) : recording_;
    sampler_->drain(sink);
    if (capture_) {
        std::vector<std::int64_t> triggers;
        // Just the latest trigger is marked. Its time stays set after its capture has ended and
        // armed again, up to the next trigger.
        if (capture_->triggeredUs()) {
            triggers.push_back(*capture_->triggeredUs());
        }
        view_->setTriggers(std::move(triggers));
    }
    // The main window's directions are drawn only over the base they were chosen for.
    const bool sameBase = !setup_.followBase || setup_.followBase() == base_;
    view_->setOutputs(setup_.outputs && sameBase ? setup_.outputs() : 0);
    view_->recordingChanged();
    // pause() calls refresh() again with sampling over, and that inner call has already brought
    // the bars and the status up to date, so this one returns.
    if (sampling() && capture_ && capture_->state() == monitor::Capture::State::Done) {
        pause(); // the single capture is complete
        return;
    }
    // pause() and clear() stop the timer themselves, so a timer still running without sampling
    // means that neither of them ended it.
    if (!sampling() && redraw_->isActive()) {
        // Stopped by itself: the driver failed.
        redraw_->stop();
        sampler_->finish(sink);
        start_->setText(QStringLiteral("Start"));
        if (const std::optional<std::string> failure = sampler_->failure()) {
            problem_ = QString::fromStdString(*failure);
        }
    }
    syncPan();
    showStatus();
}

// With 1,000,000 us shown, a unit is 10,000 us; a recording of 5,000,000 us gives a range of 0 to
// 400, and a view starting 2,000,000 us in sits at 200. The unit is at least 1, or a span under
// 100 us would divide by zero.
void InputMonitorWindow::syncPan() {
    // The scroll bar counts hundredths of the span shown.
    const std::int64_t unit = std::max<std::int64_t>(1, view_->spanUs() / 100);
    const std::int64_t length = recording_.endUs() - recording_.beginUs();
    // Set around the whole update, since setRange() can move the value too and so emit
    // valueChanged.
    panning_ = true;
    pan_->setRange(0, int(std::max<std::int64_t>(0, (length - view_->spanUs()) / unit)));
    pan_->setSingleStep(10);
    pan_->setPageStep(100);
    pan_->setValue(int((view_->startUs() - recording_.beginUs()) / unit));
    // The size is made an int before the subtraction: with fewer rows than fit, an unsigned result
    // would wrap instead of going below 0.
    rowsBar_->setRange(0, std::max(0, int(view_->rows().size()) - view_->visibleRows()));
    rowsBar_->setPageStep(view_->visibleRows());
    rowsBar_->setValue(view_->firstRow());
    panning_ = false;
}

// A problem hides the figures until a later Start clears it, just before the sampler is asked.
void InputMonitorWindow::showStatus() {
    if (!problem_.isEmpty()) {
        status_->setText(problem_);
        return;
    }
    const monitor::SamplerTotals totals = sampler_->totals();
    // Built by hand rather than by arg(): this runs at every redraw.
    QString text =
        QString::fromStdString(card::hexText(unsigned(base_))) + QStringLiteral(" hex every ") +
        QString::number(periodUs()) + QStringLiteral(" us: ") + QString::number(totals.samples) +
        QStringLiteral(" samples, ") + QString::number(recording_.edges()) +
        QStringLiteral(" edges, ") + QString::number(recording_.gaps().size()) +
        QStringLiteral(" gaps (") + QString::number(totals.lost) +
        QStringLiteral(" samples lost), ") + QString::number(totals.overruns) +
        QStringLiteral(" overruns; ") + lengthText(view_->spanUs()) + QStringLiteral(" shown");
    if (capture_) {
        // armed_ has a value wherever capture_ does: startOrPause() sets them together and clear()
        // drops them together.
        const QString trigger = QString::fromStdString(monitor::triggerText(armed_->trigger));
        switch (capture_->state()) {
        case monitor::Capture::State::Armed:
            text += QStringLiteral("; waiting for %1").arg(trigger);
            break;
        case monitor::Capture::State::Capturing:
            // A time is there in this state and in Done, since fire() sets it on the way into
            // Capturing.
            text += QStringLiteral("; triggered by %1 at %2")
                        .arg(trigger, seconds(*capture_->triggeredUs()));
            break;
        case monitor::Capture::State::Done:
            text += QStringLiteral("; one capture from %1 at %2, done")
                        .arg(trigger, seconds(*capture_->triggeredUs()));
            break;
        }
    }
    if (setup_.followBase && setup_.followBase() != base_ && recording_.begun()) {
        text += QStringLiteral("; the main window is at %1 hex now: Start watches it")
                    .arg(QString::fromStdString(card::hexText(unsigned(setup_.followBase()))));
    }
    if (const std::optional<std::string> refused = sampler_->realtimeRefused()) {
        text += QStringLiteral("; ") + QString::fromStdString(*refused) +
                QStringLiteral(", sampling at the normal priority");
    }
    status_->setText(text);
}

void InputMonitorWindow::showHover(std::int64_t us) {
    if (us < 0 || !recording_.begun()) {
        cursor_->setText(QStringLiteral(" "));
        return;
    }
    QString text = seconds(us) + QStringLiteral(":");
    // Within a gap no level was sampled, so its cause and limits are shown in place of levels.
    if (const monitor::Recording::Gap* gap = recording_.gapAt(us)) {
        text += QStringLiteral(" gap (%1) from %2 to %3")
                    .arg(QString::fromLatin1(monitor::gapCauseName(gap->cause)),
                         seconds(gap->fromUs), seconds(gap->toUs));
    } else {
        for (const int line : view_->rows()) {
            if ((recording_.sampled() >> line) & 1) {
                text += QStringLiteral(" %1=%2")
                            .arg(QString::fromStdString(view_->names()[std::size_t(line)]))
                            .arg(int(recording_.levelAt(line, us)));
            }
        }
    }
    cursor_->setText(text);
}

void InputMonitorWindow::showCursors() {
    const std::optional<std::int64_t> a = view_->cursorA();
    const std::optional<std::int64_t> b = view_->cursorB();
    QStringList parts;
    if (a) {
        parts << QStringLiteral("A ") + seconds(*a);
    }
    if (b) {
        parts << QStringLiteral("B ") + seconds(*b);
    }
    // Equal cursors are left out, as frequencyText() would divide by zero. The difference is
    // signed: with B before A it is negative.
    if (a && b && *a != *b) {
        parts << QStringLiteral("\u0394t ") + lengthText(*b - *a)
              << QStringLiteral("1/\u0394t ") + frequencyText(*b - *a);
    }
    const int line = view_->selectedLine();
    if (a && line >= 0 && ((recording_.sampled() >> line) & 1)) {
        // The pulse cursor A is in on the chosen line, and the cycle it begins.
        const std::optional<std::int64_t> from = recording_.previousEdge(line, *a + 1);
        // The edge before was looked for from *a + 1, so that one lying at cursor A itself opens
        // the pulse.
        const std::optional<std::int64_t> to = recording_.nextEdge(line, *a);
        const bool high = recording_.levelAt(line, *a);
        QString pulse = QString::fromStdString(view_->names()[std::size_t(line)]) +
                        (high ? QStringLiteral(" high") : QStringLiteral(" low"));
        if (from && to) {
            pulse += QStringLiteral(", pulse ") + lengthText(*to - *from);
            // Edges at 1000 (rising), 1250 and 2000 with A at 1100 give a pulse of 250 us, a
            // period of 1.000 ms and a duty of 25.0 %. With A in the low part, the high time is
            // the pulse after it, from *to to *next.
            if (const std::optional<std::int64_t> next = recording_.nextEdge(line, *to)) {
                const std::int64_t period = *next - *from;
                const std::int64_t highTime = high ? *to - *from : *next - *to;
                pulse += QStringLiteral(", period %1 (%2), duty %3 %")
                             .arg(lengthText(period), frequencyText(period))
                             .arg(100.0 * double(highTime) / double(period), 0, 'f', 1);
            }
        }
        parts << pulse;
    }
    measure_->setText(parts.isEmpty() ? QStringLiteral(" ") : parts.join(QStringLiteral(" | ")));
}

// exec() does not return until the menu is closed, so the menu can live on the stack. at is in the
// view's coordinates and has to be turned into screen ones.
void InputMonitorWindow::lineMenu(int line, const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Rename..."), this, [this, line] {
        bool ok = false;
        const QString name = QInputDialog::getText(
            this, QStringLiteral("Rename %1").arg(QString::fromStdString(monitor::lineName(line))),
            QStringLiteral("Name (goes into the VCD):"), QLineEdit::Normal,
            QString::fromStdString(view_->names()[std::size_t(line)]), &ok);
        // ok tells a cancelled dialog from a name left empty.
        if (ok) {
            view_->renameLine(line, name);
        }
    });
    menu.addAction(QStringLiteral("Hide"), this, [this, line] { view_->hideLine(line); });
    menu.addAction(QStringLiteral("Move up"), this, [this, line] { view_->moveLine(line, -1); });
    menu.addAction(QStringLiteral("Move down"), this, [this, line] { view_->moveLine(line, 1); });
    menu.addAction(QStringLiteral("Show every line"), this, [this] { view_->showAllLines(); });
    menu.exec(view_->mapToGlobal(at));
}

// Which lines go out is decided by recording_.sampled(), not by the rows shown, so a hidden line
// that was sampled is exported too. The text is built whole in memory before the file is written.
bool InputMonitorWindow::exportVcd(const QString& path, QString* error) {
    monitor::VcdWriter vcd(timestamp::isoNow(), version::kProgramAndNumber, recording_.sampled(),
                           view_->names());
    recording_.replay(vcd);
    // The last sample is taken to hold for one period of the last stretch, or for the chosen
    // period where there is no stretch: an end at 2,000,000 with 1000 us gives a final time of
    // 2,001,000.
    const int period =
        recording_.stretches().empty() ? periodUs() : recording_.stretches().back().periodUs;
    vcd.finish(recording_.endUs() + period);
    return toolkit::writeFile(path, vcd.take(), error);
}

// finish() is not called, as CsvWriter does nothing in it; the VCD needs it for its closing time.
bool InputMonitorWindow::exportCsv(const QString& path, QString* error) {
    monitor::CsvWriter csv(view_->names());
    recording_.replay(csv);
    return toolkit::writeFile(path, csv.take(), error);
}

void InputMonitorWindow::exportClicked(bool asVcd) {
    const QString path = QFileDialog::getSaveFileName(
        this, asVcd ? QStringLiteral("Export VCD") : QStringLiteral("Export CSV"),
        asVcd ? QStringLiteral("inputs.vcd") : QStringLiteral("inputs.csv"),
        asVcd ? QStringLiteral("Value change dump (*.vcd)") : QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!(asVcd ? exportVcd(path, &error) : exportCsv(path, &error))) {
        // Kept in problem_ as well as told in a message, so the status goes on saying it until a
        // Start clears it.
        problem_ = error;
        showStatus();
        toolkit::tellNotWritten(
            this, asVcd ? QStringLiteral("Export VCD") : QStringLiteral("Export CSV"), error);
    }
}
