#include "check_window/card_check_window.h"

#include "card/address.h"
#include "card/hex_text.h"
#include "check/settle.h"
#include "check_report/check_report.h"
#include "check_report/filing.h"
#include "toolkit/plain_text.h"
#include "toolkit/write_file.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// What the plug list offers for the plug the probe finds.
const QString kAutomatic = QStringLiteral("auto");

// A step of the check this long or longer is followed by a pause of a millisecond, for
// input that came during it; shorter ones follow each other at once.
constexpr auto kLongStep = std::chrono::milliseconds(10);

// The failing pins, at most this many lines beside the verdict; the table has them all.
constexpr int kFailingLines = 4;

QString pinNames(const std::vector<int>& pins) {
    QStringList names;
    for (const int pin : pins) {
        names << q(card::lineName(pin));
    }
    return names.join(QStringLiteral(", "));
}

// Whether two plugs join the same lines, whatever order their cables were named in.
bool sameLines(const card::Plug& a, const card::Plug& b) {
    for (int line = 0; line < card::kLines; ++line) {
        if (a.partner(line) != b.partner(line)) {
            return false;
        }
    }
    return true;
}

QColor toQColor(const check_report::Colour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QColor outcomeColour(check::Outcome outcome) {
    return toQColor(check_report::colourOf(outcome));
}

QColor verdictColour(check::Verdict verdict) {
    return toQColor(check_report::verdictColour(verdict));
}

// A part of the window laid out top to bottom, edge to edge.
QVBoxLayout* tightColumn(QWidget& box) {
    auto* column = new QVBoxLayout(&box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    return column;
}

// A small label on a coloured ground, with black or white text, whichever reads.
void paint(QLabel& label, const QColor& ground) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, ground.lightness() < 140 ? Qt::white : Qt::black);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
}

} // namespace

CardCheckWindow::CardCheckWindow(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , setup_(std::move(setup)) {
    setObjectName(QStringLiteral("CardCheckWindow"));
    setWindowTitle(QStringLiteral("Korvix Card Check"));
    // Narrow and short: beside the main window, the simulated card's and the Input
    // Monitor's on a 1920x1080 screen, and on an 800x600 one with room for a frame.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(buildSetup());

    auto* run = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("Start"));
    start_->setToolTip(QStringLiteral("Return, anywhere in the window"));
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("Stop"));
    stop_->setToolTip(QStringLiteral("Escape: ends the check and leaves every port an input"));
    stop_->setEnabled(false);
    // Never the focus: a barcode scanner typing the next card's serial during a run (a
    // space in it, Return at its end) would press it and end the card not tested.
    stop_->setFocusPolicy(Qt::NoFocus);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    run->addWidget(start_);
    run->addWidget(stop_);
    run->addWidget(progress_, 1);
    layout->addLayout(run);

    layout->addWidget(buildVerdict());
    layout->addWidget(buildPins());

    table_ = new QTableWidget(card::kLines, 4, this);
    table_->setObjectName(QStringLiteral("Results"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Pin"), QStringLiteral("Result"),
                                       QStringLiteral("With"), QStringLiteral("Detail")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // It scrolls: at its least a few rows; any room the window has goes to it.
    table_->setMinimumHeight(60);
    layout->addWidget(table_, 1);

    auto* statusRow = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    // Three lines at most, so a long message cannot make the window taller; the whole of
    // it is its tooltip. Cut short, it loses its end, never its start.
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setFixedHeight(status_->fontMetrics().lineSpacing() * 3 + 2);
    save_ = new QPushButton(QStringLiteral("Save report..."), this);
    save_->setObjectName(QStringLiteral("SaveReport"));
    save_->setEnabled(false);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(save_, 0, Qt::AlignTop);
    layout->addLayout(statusRow);

    auto* filing = new QHBoxLayout;
    folder_ = new QLineEdit(setup_.reportFolder, this);
    folder_->setObjectName(QStringLiteral("ReportFolder"));
    folder_->setPlaceholderText(QStringLiteral("no folder: save by hand"));
    folder_->setToolTip(QStringLiteral("Every run's report and JSON are filed in this folder"));
    auto* filedIn = new QLabel(QStringLiteral("File in"), this);
    filedIn->setBuddy(folder_);
    choose_ = new QPushButton(QStringLiteral("Folder..."), this);
    choose_->setObjectName(QStringLiteral("ChooseFolder"));
    connect(choose_, &QPushButton::clicked, this, &CardCheckWindow::chooseFolder);
    filing->addWidget(filedIn);
    filing->addWidget(folder_, 1);
    filing->addWidget(choose_);
    layout->addLayout(filing);

    stepper_ = new QTimer(this);
    stepper_->setInterval(0);
    connect(stepper_, &QTimer::timeout, this, &CardCheckWindow::stepOnce);
    connect(start_, &QPushButton::clicked, this, &CardCheckWindow::start);
    connect(stop_, &QPushButton::clicked, this, [this] { stop("stopped by the operator"); });
    connect(save_, &QPushButton::clicked, this, &CardCheckWindow::saveClicked);
    connect(useFound_, &QPushButton::clicked, this, [this] {
        if (record_.result.plugFound) {
            wiring_->setCurrentText(q(record_.result.plugFound->text()));
        }
        useFound_->hide();
        serial_->setFocus();
    });
    // Return starts the check from anywhere in the window, as a barcode scanner ends the
    // serial it types (during a run it does nothing); Escape stops it.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &CardCheckWindow::start);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (running()) {
            stop("stopped by the operator");
        }
    });
    toolkit::plainTextLabels(*this); // the status shows others' words: a lock's holder, a driver's
    showPins();
    serial_->setFocus();
}

QWidget* CardCheckWindow::buildSetup() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    const auto label = [box](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, box);
        l->setBuddy(buddy);
        return l;
    };
    base_ = new QLineEdit(q(card::hexText(unsigned(setup_.base))), box);
    base_->setObjectName(QStringLiteral("Base"));
    base_->setMaxLength(3);
    base_->setMaximumWidth(base_->fontMetrics().horizontalAdvance(QStringLiteral("3000")) + 16);
    wiring_ = new QComboBox(box);
    wiring_->setObjectName(QStringLiteral("Wiring"));
    wiring_->setEditable(true);
    for (const char* plug : card::kOfferedPlugs) {
        wiring_->addItem(QLatin1String(plug));
    }
    wiring_->addItem(kAutomatic);
    wiring_->setToolTip(QStringLiteral("The plug's cables; auto takes the plug the probe finds"));
    settle_ = new QSpinBox(box);
    settle_->setObjectName(QStringLiteral("Settle"));
    // Each step of the check runs on the window's thread, the margin pass's at ten times
    // the settle: at most 100 ms here keeps every step, and so Stop, within a second.
    settle_->setRange(0, 100'000);
    settle_->setValue(check::kDefaultSettleMicroseconds);
    settle_->setSuffix(QStringLiteral("us"));
    settle_->setToolTip(QStringLiteral("Between writing and reading; more for slow cards"));
    repeat_ = new QSpinBox(box);
    repeat_->setObjectName(QStringLiteral("Repeat"));
    repeat_->setRange(1, check::kMostRepeats);
    repeat_->setValue(1);
    repeat_->setToolTip(QStringLiteral("Runs of the vectors; a pin that changes between runs "
                                       "is intermittent"));
    serial_ = new QLineEdit(box);
    serial_->setObjectName(QStringLiteral("Serial"));
    operator_ = new QLineEdit(box);
    operator_->setObjectName(QStringLiteral("Operator"));

    base_->setToolTip(QStringLiteral("The card's base address, 300 to 31F hex"));
    grid->addWidget(label(QStringLiteral("Base"), base_), 0, 0);
    grid->addWidget(base_, 0, 1);
    grid->addWidget(label(QStringLiteral("Plug"), wiring_), 0, 2);
    grid->addWidget(wiring_, 0, 3);
    grid->addWidget(label(QStringLiteral("Settle"), settle_), 1, 0);
    grid->addWidget(settle_, 1, 1);
    grid->addWidget(label(QStringLiteral("Repeat"), repeat_), 1, 2);
    grid->addWidget(repeat_, 1, 3);
    grid->addWidget(label(QStringLiteral("Serial"), serial_), 2, 0);
    grid->addWidget(serial_, 2, 1);
    grid->addWidget(label(QStringLiteral("Operator"), operator_), 2, 2);
    grid->addWidget(operator_, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* CardCheckWindow::buildVerdict() {
    auto* box = new QWidget(this);
    QVBoxLayout* column = tightColumn(*box);
    verdict_ = new QLabel(box);
    verdict_->setObjectName(QStringLiteral("Verdict"));
    verdict_->setAlignment(Qt::AlignCenter);
    QFont large = verdict_->font();
    large.setPointSize(28); // readable from two metres
    large.setBold(true);
    verdict_->setFont(large);
    verdict_->setMinimumWidth(QFontMetrics(large).horizontalAdvance(QStringLiteral("NOT TESTED")) +
                              16);
    verdict_->setFixedHeight(QFontMetrics(large).height() + 8);
    auto* words = new QHBoxLayout;
    failing_ = new QLabel(box);
    failing_->setObjectName(QStringLiteral("Failing"));
    failing_->setWordWrap(true);
    failing_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    failing_->setFixedHeight(failing_->fontMetrics().lineSpacing() * kFailingLines + 2);
    useFound_ = new QPushButton(box);
    useFound_->setObjectName(QStringLiteral("UseFoundPlug"));
    useFound_->hide();
    words->addWidget(failing_, 1);
    words->addWidget(useFound_, 0, Qt::AlignTop);
    column->addWidget(verdict_);
    column->addLayout(words);
    return box;
}

QWidget* CardCheckWindow::buildPins() {
    auto* box = new QWidget(this);
    QVBoxLayout* column = tightColumn(*box);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    for (int pin = 0; pin < card::kLines; ++pin) {
        auto* label = new QLabel(q(card::lineName(pin)), box);
        label->setObjectName(QStringLiteral("Pin") + q(card::lineName(pin)));
        label->setAlignment(Qt::AlignCenter);
        // The name over the result's symbol: narrow enough for the window to open beside
        // the main window on a 1024x768 screen.
        label->setMinimumSize(label->fontMetrics().horizontalAdvance(QStringLiteral("C7")) + 10,
                              2 * label->fontMetrics().height() + 4);
        grid->addWidget(label, pin / 8, pin % 8);
        pins_[std::size_t(pin)] = label;
    }
    column->addLayout(grid);
    // The legend: each result's symbol and its name, so that a pin's result never rests on
    // its colour alone; each name's tooltip says what it means.
    QStringList entries;
    for (const check::Outcome outcome : check::kOutcomes) {
        if (outcome != check::Outcome::Open) { // never concluded: an open wire reads as stuck high
            entries << QString::fromUtf8(check::outcomeSymbol(outcome)) + QLatin1Char(' ') +
                           QString::fromLatin1(check::outcomeName(outcome));
        }
    }
    // Three to a line, broken here rather than wrapped: a wrapped label's height depends on
    // the width, which the window's least size does not take into account.
    QStringList lines;
    for (int at = 0; at < entries.size(); at += 3) {
        lines << entries.mid(at, 3).join(QStringLiteral("    "));
    }
    auto* legend = new QLabel(lines.join(QLatin1Char('\n')), box);
    legend->setObjectName(QStringLiteral("Legend"));
    QFont small = legend->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    legend->setFont(small);
    QStringList meanings;
    for (const check::Outcome outcome : check::kOutcomes) {
        meanings << QString::fromLatin1(check::outcomeName(outcome)) + QStringLiteral(": ") +
                        QString::fromLatin1(check::outcomeMeaning(outcome));
    }
    legend->setToolTip(meanings.join(QLatin1Char('\n')));
    column->addWidget(legend);
    return box;
}

CardCheckWindow::~CardCheckWindow() {
    if (running()) {
        check_->cancel("the window was closed");
        check_->run(); // leaves every port an input
    }
}

std::array<QWidget*, 8> CardCheckWindow::setupWidgets() const {
    return {base_, wiring_, settle_, repeat_, operator_, folder_, choose_, start_};
}

bool CardCheckWindow::running() const {
    return check_ && !check_->finished();
}

void CardCheckWindow::setReportFolder(const QString& folder) {
    folder_->setText(folder);
}

QString CardCheckWindow::reportFolder() const {
    return folder_->text().trimmed();
}

QString CardCheckWindow::reportName() const {
    return QString::fromStdString(check::fileName(record_));
}

void CardCheckWindow::closeEvent(QCloseEvent* event) {
    if (running()) {
        stop("the window was closed");
    }
    QWidget::closeEvent(event);
}

void CardCheckWindow::start() {
    if (running()) {
        return;
    }
    const QString typed = base_->text();
    const std::u16string baseText(reinterpret_cast<const char16_t*>(typed.utf16()),
                                  std::size_t(typed.size()));
    const std::optional<std::int16_t> typedBase =
        typed.size() == 3 ? card::parseBaseAddress(baseText) : std::nullopt;
    const QString plugText = wiring_->currentText().trimmed();
    const bool automatic = plugText == kAutomatic;
    const card::OrRefused<card::Plug> plug = automatic ? card::OrRefused<card::Plug>(card::Plug())
                                                       : card::Plug::parse(plugText.toStdString());
    if (!typedBase || !plug) {
        status_->setText(!typedBase ? QStringLiteral("The base address is 300 to 31F hex.")
                                    : QStringLiteral("Plug: ") + q(plug.refusal().reason()));
        return;
    }
    check::RecordStart facts;
    const std::int16_t at = *typedBase;
    facts.base = at;
    facts.wiring = automatic ? std::vector<std::string>{} : plug->names();
    facts.serial = serial_->text().toStdString();
    facts.operatorName = operator_->text().toStdString();
    record_ = check::beginRecord(std::move(facts));
    began_ = std::chrono::steady_clock::now();
    save_->setEnabled(false);
    useFound_->hide();
    verdict_->clear();
    verdict_->setAutoFillBackground(false);
    failing_->clear();
    status_->setText(QStringLiteral("Checking..."));
    progress_->setValue(0);

    const std::optional<card::Plug> chosen =
        automatic ? std::nullopt : std::optional<card::Plug>(*plug);
    const card::Refusal refused = setup_.prepare ? setup_.prepare() : card::Refusal();
    if (refused || !setup_.driver) {
        check_.reset();
        record_.result =
            check::CardCheck::neverRan({at, chosen, settle_->value(), repeat_->value()},
                                       refused ? refused.reason() : "no card driver");
        finish();
        return;
    }
    if (setup_.plugIn && chosen) {
        setup_.plugIn(*chosen);
    }
    record_.driver = setup_.driverName ? setup_.driverName() : std::string{};
    record_.note = setup_.recordNote ? setup_.recordNote() : std::string{};
    check_ = std::make_unique<check::CardCheck>(
        *setup_.driver, check::CardCheck::Options{at, chosen, settle_->value(), repeat_->value()},
        check::settleFor);
    record_.result = check_->result();
    for (QWidget* w : setupWidgets()) {
        w->setEnabled(false);
    }
    stop_->setEnabled(true);
    // Serial stays open and keeps the focus: the serial is in the record now, and what is
    // typed or scanned during the run is the next card's, kept for its start.
    status_->setText(record_.serial.empty()
                         ? QStringLiteral("Checking...")
                         : QStringLiteral("Checking %1...").arg(q(record_.serial)));
    serial_->clear();
    serial_->setPlaceholderText(QStringLiteral("the next card's serial"));
    serial_->setFocus();
    showPins();
    stepper_->start(0);
}

void CardCheckWindow::stop(const std::string& why) {
    if (!running()) {
        return;
    }
    check_->cancel(why);
    stepOnce(); // ends it now: every port an input before anything else happens
}

void CardCheckWindow::stepOnce() {
    if (!check_) {
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    const bool more = check_->step();
    // A step holds the event loop for its settle, the margin pass's up to a second. With
    // the next step due at once it would run before the key or click that came meanwhile
    // (the timers are served first), and Stop would wait for a second step; a moment's
    // delay after a long step lets input go first.
    stepper_->setInterval(std::chrono::steady_clock::now() - began >= kLongStep ? 1 : 0);
    // The check's progress never goes back; nor does the bar.
    progress_->setValue(std::max(progress_->value(), int(check_->progress() * 100)));
    record_.result = check_->result();
    showPins();
    if (!more) {
        finish();
    }
}

void CardCheckWindow::finish() {
    stepper_->stop();
    check::finishRecord(record_, record_.result, std::chrono::steady_clock::now() - began_);
    progress_->setValue(100);
    showPins();
    showVerdict();
    for (QWidget* w : setupWidgets()) {
        w->setEnabled(true);
    }
    stop_->setEnabled(false);
    save_->setEnabled(true);
    // The plug found, where it is not the one chosen, is one click away (a run stopped
    // after the probe found the plug chosen has nothing to offer).
    const check::CheckResult& r = record_.result;
    if (r.verdict == check::Verdict::NotTested && r.plugFound && !r.plugFound->empty() &&
        !r.plugFromProbe && !sameLines(*r.plugFound, r.plug)) {
        useFound_->setText(QStringLiteral("Use the plug found: %1").arg(q(r.plugFound->text())));
        useFound_->show();
    }
    status_->setText(r.verdict == check::Verdict::NotTested
                         ? QStringLiteral("Not tested; every port left an input.")
                         : QStringLiteral("%1 vectors at %2 us; every port left an input.")
                               .arg(r.vectors)
                               .arg(r.settleMicroseconds));
    fileRun();
    // Ready for the next card: the scanner's next serial goes straight in, or is there
    // already where it was scanned during the run.
    serial_->setPlaceholderText(QString());
    serial_->setFocus();
    emit checkFinished();
}

void CardCheckWindow::showVerdict() {
    const check::CheckResult& r = record_.result;
    verdict_->setText(QString::fromLatin1(check::verdictCaption(r.verdict)));
    paint(*verdict_, verdictColour(r.verdict));
    QStringList lines;
    if (r.verdict == check::Verdict::NotTested) {
        lines << q(r.reason);
    } else if (r.verdict == check::Verdict::Fail) {
        for (const std::string& line : check::failureSummary(r)) {
            lines << q(line);
        }
        if (lines.size() > kFailingLines) {
            const int more = int(lines.size()) - (kFailingLines - 1);
            lines = lines.mid(0, kFailingLines - 1);
            lines << QStringLiteral("and %1 more: see the table").arg(more);
        }
    } else {
        int wired = 0;
        for (int pin = 0; pin < card::kLines; ++pin) {
            wired += r.plug.wires(pin);
        }
        lines << QStringLiteral("All %1 wired pins pass.").arg(wired);
    }
    if (!r.hint.empty()) {
        lines << q(r.hint);
    }
    failing_->setText(lines.join(QLatin1Char('\n')));
    failing_->setToolTip(toolkit::plainToolTip(failing_->text()));
}

void CardCheckWindow::showPins() {
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& r = record_.result.pins[std::size_t(pin)];
        QLabel* label = pins_[std::size_t(pin)];
        const QString name = q(card::lineName(pin));
        label->setText(r.known ? name + QLatin1Char('\n') +
                                     QString::fromUtf8(check::outcomeSymbol(r.outcome))
                               : name + QStringLiteral("\n "));
        paint(*label, r.known ? outcomeColour(r.outcome) : QColor(240, 240, 240));
        label->setToolTip(toolkit::plainToolTip(
            r.known ? QString::fromLatin1(check::outcomeName(r.outcome)) +
                          (r.detail.empty() ? QString() : QStringLiteral(": ") + q(r.detail))
                    : QString()));
        QString with = pinNames(r.with);
        if (!r.suspects.empty()) {
            with += (with.isEmpty() ? QString() : QStringLiteral("; ")) +
                    QStringLiteral("suspects ") + pinNames(r.suspects);
        }
        const QStringList cells{
            name, r.known ? QString::fromLatin1(check::outcomeName(r.outcome)) : QString(), with,
            q(r.detail)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = table_->item(pin, column);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(pin, column, item);
            }
            item->setText(cells[column]);
        }
    }
}

bool CardCheckWindow::saveReport(const QString& path, QString* error) {
    const check_report::Format* format = check_report::reportFormatFor(path.toStdString());
    const card::OrRefused<std::string> report =
        format ? format->write(record_)
               : card::Refusal::because("a report is a " + check_report::reportEndings() + " file");
    if (!report) {
        if (error) {
            *error = QString::fromStdString(report.refusal().reason());
        }
        return false;
    }
    return toolkit::writeFile(path, *report, error);
}

// Every run filed in the folder chosen: its report and its JSON, under a name of its own
// that never replaces an earlier one.
void CardCheckWindow::fileRun() {
    const QString folder = reportFolder();
    if (folder.isEmpty()) {
        return;
    }
    const card::OrRefused<std::string> filed =
        check_report::fileInFolder(QFile::encodeName(folder).toStdString(), record_);
    if (filed) {
        // The folder is on show below; its name would push the run's own off the label.
        status_->setText(status_->text() +
                         QStringLiteral(" Filed as %1.")
                             .arg(QFile::decodeName(QByteArray::fromStdString(*filed))));
        status_->setToolTip(toolkit::plainToolTip(
            status_->text() +
            QStringLiteral(" (.pdf and .json in %1)").arg(QDir::toNativeSeparators(folder))));
        return;
    }
    const QString error = QString::fromLocal8Bit(filed.refusal().reason());
    status_->setText(QStringLiteral("This run could not be filed: %1").arg(error));
    status_->setToolTip(toolkit::plainToolTip(status_->text()));
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                QStringLiteral("This run could not be filed in %1: %2")
                                    .arg(QDir::toNativeSeparators(folder), error),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("FilingFailed"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open(); // the next card can wait for it, the event loop need not
}

void CardCheckWindow::chooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Save every run in"), reportFolder());
    if (!folder.isEmpty()) {
        setReportFolder(folder);
    }
}

void CardCheckWindow::saveClicked() {
    const QString folder = reportFolder().isEmpty() ? QDir::currentPath() : reportFolder();
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save report"),
                                     QDir(folder).filePath(reportName() + QStringLiteral(".pdf")),
                                     QStringLiteral("PDF (*.pdf);;HTML (*.html)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!saveReport(path, &error)) {
        status_->setText(error);
        toolkit::tellNotWritten(this, QStringLiteral("Save report"), error);
    } else {
        status_->setText(QStringLiteral("Report saved to %1").arg(path));
    }
}
