#include "monitor_window/input_monitor_window.h"

#include "monitor_window/timing_view.h"
#include "timestamp/timestamp.h"
#include "toolkit/plain_text.h"
#include "toolkit/write_file.h"
#include "version/version.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct PeriodChoice {
    const char* text;
    int us;
};
constexpr PeriodChoice kPeriods[] = {
    {"100 us", 100}, {"200 us", 200},  {"500 us", 500},  {"1 ms", 1000},     {"2 ms", 2000},
    {"5 ms", 5000},  {"10 ms", 10000}, {"50 ms", 50000}, {"100 ms", 100000}, {"500 ms", 500000}};

QString timeText(std::int64_t us) {
    return QString::number(double(us) / 1e6, 'f', 6) + QStringLiteral(" s");
}

} // namespace

InputMonitorWindow::InputMonitorWindow(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , setup_(std::move(setup))
    , sampler_(*setup_.driver, recording_) {
    setObjectName(QStringLiteral("InputMonitorWindow"));
    setWindowTitle(QStringLiteral("Korvix Input Monitor"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("Period"));
    for (const PeriodChoice& p : kPeriods) {
        period_->addItem(QString::fromLatin1(p.text), p.us);
    }
    period_->setCurrentIndex(period_->findData(1000));
    bar->addWidget(new QLabel(QStringLiteral("Sample every"), this));
    bar->addWidget(period_);
    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("StartPause"));
    bar->addWidget(start_);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("Clear"));
    bar->addWidget(clear_);
    zoomIn_ = new QPushButton(QStringLiteral("Zoom in"), this);
    zoomIn_->setObjectName(QStringLiteral("ZoomIn"));
    bar->addWidget(zoomIn_);
    zoomOut_ = new QPushButton(QStringLiteral("Zoom out"), this);
    zoomOut_->setObjectName(QStringLiteral("ZoomOut"));
    bar->addWidget(zoomOut_);
    auto* vcd = new QPushButton(QStringLiteral("Export VCD..."), this);
    vcd->setObjectName(QStringLiteral("ExportVcd"));
    bar->addWidget(vcd);
    auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("ExportCsv"));
    bar->addWidget(csv);
    layout->addLayout(bar);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    layout->addWidget(status_);
    view_ = new TimingView(this);
    layout->addWidget(view_, 1);
    pan_ = new QScrollBar(Qt::Horizontal, this);
    pan_->setObjectName(QStringLiteral("Pan"));
    layout->addWidget(pan_);
    cursor_ = new QLabel(this);
    cursor_->setObjectName(QStringLiteral("Cursor"));
    cursor_->setWordWrap(true);
    layout->addWidget(cursor_);

    redraw_ = new QTimer(this);
    redraw_->setInterval(50);
    connect(redraw_, &QTimer::timeout, this, &InputMonitorWindow::refresh);
    connect(start_, &QPushButton::clicked, this, &InputMonitorWindow::startOrPause);
    connect(clear_, &QPushButton::clicked, this, &InputMonitorWindow::clear);
    connect(zoomIn_, &QPushButton::clicked, this, [this] { view_->zoom(0.5); });
    connect(zoomOut_, &QPushButton::clicked, this, [this] { view_->zoom(2.0); });
    connect(vcd, &QPushButton::clicked, this, [this] { exportClicked(true); });
    connect(csv, &QPushButton::clicked, this, [this] { exportClicked(false); });
    connect(pan_, &QScrollBar::sliderMoved, this, [this](int value) {
        view_->setFollowing(false);
        view_->setStartUs(std::int64_t(value) * 1000);
    });
    connect(view_, &TimingView::cursorMoved, this, [this](std::int64_t us) {
        if (us < 0) {
            cursor_->clear();
            return;
        }
        QString text = timeText(us) + QStringLiteral(":");
        for (int line = 0; line < monitor::kLines; ++line) {
            text += QStringLiteral(" %1=%2")
                        .arg(QString::fromStdString(monitor::lineName(line)))
                        .arg(int(view_->levelAt(line, us)));
        }
        cursor_->setText(text);
    });
    toolkit::plainTextLabels(*this); // the status shows others' words: a lock's holder, a driver's
    refresh();
}

InputMonitorWindow::~InputMonitorWindow() {
    sampler_.stop();
}

int InputMonitorWindow::periodUs() const {
    return period_->currentData().toInt();
}

void InputMonitorWindow::setPeriodUs(int us) {
    period_->setCurrentIndex(period_->findData(us));
}

void InputMonitorWindow::startOrPause() {
    if (sampler_.running()) {
        sampler_.stop();
        start_->setText(QStringLiteral("Start"));
        view_->setFollowing(false);
        refresh();
        return;
    }
    if (setup_.prepare) {
        if (const card::Refusal refused = setup_.prepare()) {
            status_->setText(QString::fromStdString(refused.reason()));
            return;
        }
    }
    const bool fresh = !recording_.started();
    sampler_.start({setup_.base, periodUs(), {true, true, true}});
    if (!sampler_.running()) {
        status_->setText(QString::fromStdString(sampler_.failure()));
        return;
    }
    if (fresh) {
        view_->reset(recording_.counts().initial);
        edges_.clear();
    }
    period_->setEnabled(false);
    start_->setText(QStringLiteral("Pause"));
    view_->setFollowing(true);
    redraw_->start();
}

void InputMonitorWindow::clear() {
    const bool wasRunning = sampler_.running();
    sampler_.stop();
    recording_.clear();
    edges_.clear();
    view_->reset(0xFFFFFF);
    period_->setEnabled(true);
    start_->setText(QStringLiteral("Start"));
    if (wasRunning) {
        startOrPause();
    }
    refresh();
}

void InputMonitorWindow::refresh() {
    const std::vector<monitor::Edge> fresh = recording_.takeNew();
    edges_.insert(edges_.end(), fresh.begin(), fresh.end());
    view_->addEdges(fresh);
    const monitor::Recording::Snapshot counts = recording_.counts();
    const std::uint32_t inputs = setup_.inputs ? setup_.inputs() : 0xFFFFFF;
    const std::uint32_t commanded = setup_.commanded ? setup_.commanded() : 0;
    view_->setState(inputs, commanded, counts.lastSampleUs, counts.edgeCounts);
    const int endMs = int(counts.lastSampleUs / 1000);
    pan_->setRange(0, std::max(0, endMs - int(view_->spanUs() / 1000)));
    pan_->setPageStep(int(view_->spanUs() / 1000));
    if (view_->following()) {
        pan_->setValue(pan_->maximum());
    }
    status_->setText(QStringLiteral("%1 samples every %2 us, %3 edges, %4 overruns; %5 shown")
                         .arg(counts.samples)
                         .arg(periodUs())
                         .arg(edges_.size())
                         .arg(counts.overruns)
                         .arg(timeText(view_->spanUs())));
    if (!sampler_.running() && redraw_->isActive()) {
        redraw_->stop();
        start_->setText(QStringLiteral("Start"));
        if (const std::string failure = sampler_.failure(); !failure.empty()) {
            status_->setText(QString::fromStdString(failure));
        }
    }
}

bool InputMonitorWindow::exportVcd(const QString& path, QString* error) {
    return toolkit::writeFile(
        path, monitor::vcd(recording_.snapshot(), timestamp::isoNow(), version::kProgramAndNumber),
        error);
}

bool InputMonitorWindow::exportCsv(const QString& path, QString* error) {
    return toolkit::writeFile(path, monitor::csv(recording_.snapshot()), error);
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
        status_->setText(error);
        toolkit::tellNotWritten(
            this, asVcd ? QStringLiteral("Export VCD") : QStringLiteral("Export CSV"), error);
    }
}
