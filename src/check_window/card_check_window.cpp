#include "check_window/card_check_window.h"

#include "card/address.h"
#include "card/hex_text.h"
#include "check/settle.h"
#include "check_report/check_report.h"
#include "toolkit/plain_text.h"
#include "toolkit/write_file.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

CardCheckWindow::CardCheckWindow(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , setup_(std::move(setup)) {
    setObjectName(QStringLiteral("CardCheckWindow"));
    setWindowTitle(QStringLiteral("Korvix Card Check"));
    resize(640, 760); // room for the detail column
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    base_ = new QLineEdit(q(card::hexText(unsigned(setup_.base))), this);
    base_->setObjectName(QStringLiteral("Base"));
    base_->setMaxLength(3);
    form->addRow(QStringLiteral("Base address (hex)"), base_);
    wiring_ = new QComboBox(this);
    wiring_->setObjectName(QStringLiteral("Wiring"));
    wiring_->setEditable(true);
    for (const char* plug : card::kOfferedPlugs) {
        wiring_->addItem(QLatin1String(plug));
    }
    form->addRow(QStringLiteral("Wiring of the plug"), wiring_);
    serial_ = new QLineEdit(this);
    serial_->setObjectName(QStringLiteral("Serial"));
    form->addRow(QStringLiteral("Serial"), serial_);
    operator_ = new QLineEdit(this);
    operator_->setObjectName(QStringLiteral("Operator"));
    form->addRow(QStringLiteral("Operator"), operator_);
    layout->addLayout(form);

    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("Start"));
    layout->addWidget(start_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);

    auto* pinsBox = new QGroupBox(QStringLiteral("Pins"), this);
    auto* grid = new QGridLayout(pinsBox);
    for (int pin = 0; pin < card::kLines; ++pin) {
        auto* label = new QLabel(q(card::lineName(pin)), pinsBox);
        label->setObjectName(QStringLiteral("Pin") + q(card::lineName(pin)));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(34, 22);
        label->setAutoFillBackground(true);
        grid->addWidget(label, pin / 8, pin % 8);
        pins_[std::size_t(pin)] = label;
    }
    layout->addWidget(pinsBox);

    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("Verdict"));
    verdict_->setTextFormat(Qt::PlainText);
    QFont large = verdict_->font();
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    verdict_->setFont(large);
    layout->addWidget(verdict_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    table_ = new QTableWidget(card::kLines, 4, this);
    table_->setObjectName(QStringLiteral("Results"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Pin"), QStringLiteral("Result"),
                                       QStringLiteral("With"), QStringLiteral("Detail")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // It scrolls: at its least a few rows, so the window fits an 800x600 screen; any room
    // the window has goes to it.
    table_->setMinimumHeight(120);
    layout->addWidget(table_, 1);

    save_ = new QPushButton(QStringLiteral("Save report..."), this);
    save_->setObjectName(QStringLiteral("SaveReport"));
    save_->setEnabled(false);
    layout->addWidget(save_);

    stepper_ = new QTimer(this);
    stepper_->setInterval(0);
    connect(stepper_, &QTimer::timeout, this, &CardCheckWindow::stepOnce);
    connect(start_, &QPushButton::clicked, this, &CardCheckWindow::start);
    connect(save_, &QPushButton::clicked, this, &CardCheckWindow::saveClicked);
    toolkit::plainTextLabels(*this); // the status shows others' words: a lock's holder, a driver's
    showPins();
    start_->setFocus(); // Space or Enter starts the check from the keyboard
}

CardCheckWindow::~CardCheckWindow() {
    if (running()) {
        check_->cancel("the window was closed");
        check_->run(); // leaves every port an input
    }
}

bool CardCheckWindow::running() const {
    return check_ && !check_->finished();
}

void CardCheckWindow::start() {
    if (running()) {
        return;
    }
    const std::u16string baseText(reinterpret_cast<const char16_t*>(base_->text().utf16()),
                                  std::size_t(base_->text().size()));
    const auto base = card::parseBaseAddress(baseText);
    const card::OrRefused<card::Plug> plug =
        card::Plug::parse(wiring_->currentText().toStdString());
    if (!base || !plug) {
        status_->setText(!base ? QStringLiteral("The base address is 300 to 31F hex.")
                               : QStringLiteral("Wiring: ") + q(plug.refusal().reason()));
        return;
    }
    record_ = {};
    record_.tester = "korvix-card-tester " KORVIX_VERSION;
    record_.started = check::isoTimeNow();
    record_.base = *base;
    record_.wiring = plug->names();
    record_.serial = serial_->text().toStdString();
    record_.operatorName = operator_->text().toStdString();
    began_ = std::chrono::steady_clock::now();
    save_->setEnabled(false);
    verdict_->clear();
    status_->setText(QStringLiteral("Checking..."));
    progress_->setValue(0);
    emit checkStarted();

    const card::Refusal refused = setup_.prepare ? setup_.prepare() : card::Refusal();
    if (refused || !setup_.driver) {
        check_.reset();
        record_.result = {};
        record_.result.reason = refused ? refused.reason() : "no card driver";
        finish();
        return;
    }
    if (setup_.plugIn) {
        setup_.plugIn(*plug);
    }
    record_.driver = setup_.driverName ? setup_.driverName() : std::string{};
    record_.note = setup_.recordNote ? setup_.recordNote() : std::string{};
    check_ = std::make_unique<check::CardCheck>(
        *setup_.driver, check::CardCheck::Options{*base, *plug, check::kDefaultSettleMicroseconds},
        check::settleFor);
    start_->setEnabled(false);
    stepper_->start();
}

void CardCheckWindow::stepOnce() {
    const bool more = check_->step();
    progress_->setValue(int(check_->progress() * 100));
    record_.result = check_->result();
    showPins();
    if (!more) {
        finish();
    }
}

void CardCheckWindow::finish() {
    stepper_->stop();
    record_.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - began_)
                             .count();
    progress_->setValue(100);
    showPins();
    const check::Verdict verdict = record_.result.verdict;
    verdict_->setText(QString::fromLatin1(check::verdictCaption(verdict)));
    QPalette palette = verdict_->palette();
    const check_report::Colour colour = check_report::verdictColour(verdict);
    palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    verdict_->setPalette(palette);
    status_->setText(
        verdict == check::Verdict::NotTested
            ? q(record_.result.reason)
            : QStringLiteral("%1 vectors; every port left an input.").arg(record_.result.vectors));
    start_->setEnabled(true);
    save_->setEnabled(true);
    emit checkFinished();
}

void CardCheckWindow::showPins() {
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& r = record_.result.pins[std::size_t(pin)];
        QLabel* label = pins_[std::size_t(pin)];
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, r.known ? QColor(check_report::colourOf(r.outcome).red,
                                                            check_report::colourOf(r.outcome).green,
                                                            check_report::colourOf(r.outcome).blue)
                                                   : QColor(240, 240, 240));
        label->setPalette(palette);
        label->setToolTip(r.known ? QString::fromLatin1(check::outcomeName(r.outcome)) : QString());
        QStringList with;
        for (const int other : r.with) {
            with << q(card::lineName(other));
        }
        const QStringList cells{q(card::lineName(pin)),
                                r.known ? QString::fromLatin1(check::outcomeName(r.outcome))
                                        : QString(),
                                with.join(QStringLiteral(", ")), q(r.detail)};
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

void CardCheckWindow::saveClicked() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save report"),
                                                      QStringLiteral("card-check.pdf"),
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
