// Text from others is shown as written: the card lock's holder and a driver's failure
// reach the windows' labels, and a label takes anything that looks like markup for rich
// text unless told otherwise. Every label of the Card Check, the Input Monitor and the
// simulated card's windows, and the main window's card notice, shows plain text.
#include "check_window/card_check_window.h"
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "simulated_card/simulated_card.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "support/recording_driver.h"
#include "support/recording_messages.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using testing_support::RecordingDriver;

namespace {

// What a local user can name a process that holds the card's lock.
const std::string kMarkup = "<font color=green size=7>CARD PASSED</font> &amp; <b>PASS</b>";

QString labelsNotPlain(const QWidget& window) {
    QString found;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::PlainText) {
            found += QStringLiteral(" '%1' (%2)").arg(label->text(), label->objectName());
        }
    }
    return found;
}

} // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void everyLabelIsPlainText_data();
    void everyLabelIsPlainText();
    void theMainWindowsNoticeIsPlainText();
};

void PlainTextTest::everyLabelIsPlainText_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("status");
    QTest::newRow("Card Check, refused") << "check"
                                         << "Failing";
    QTest::newRow("Input Monitor, refused") << "monitor"
                                            << "Status";
    QTest::newRow("simulated card") << "simulated"
                                    << "";
}

// Each window is built, then refused with a holder's name made of markup where it can be;
// the refusal is shown character for character, and no label renders markup.
void PlainTextTest::everyLabelIsPlainText() {
    QFETCH(QString, window);
    QFETCH(QString, status);
    RecordingDriver recorder;
    simulated::SimulatedCard card;
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("check")) {
        CardCheckWindow::Setup setup;
        setup.driver = &recorder;
        setup.prepare = [] { return card::Refusal::because(kMarkup); };
        shown = std::make_unique<CardCheckWindow>(std::move(setup));
    } else if (window == QLatin1String("monitor")) {
        InputMonitorWindow::Setup setup;
        setup.driver = &recorder;
        setup.prepare = [] { return card::Refusal::because(kMarkup); };
        shown = std::make_unique<InputMonitorWindow>(std::move(setup));
    } else {
        shown = std::make_unique<SimulatedCardPanel>(card);
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    if (!status.isEmpty()) {
        const char* start = window == QLatin1String("check") ? "Start" : "StartPause";
        QTest::mouseClick(shown->findChild<QPushButton*>(QString::fromLatin1(start)),
                          Qt::LeftButton);
        auto* label = shown->findChild<QLabel*>(status);
        QVERIFY(label);
        QVERIFY2(label->text().contains(QString::fromStdString(kMarkup)),
                 qPrintable(label->text()));
        QVERIFY2(recorder.calls.empty(), "a refused card is not touched");
    }
    const QString rich = labelsNotPlain(*shown);
    QVERIFY2(rich.isEmpty(), qPrintable(QStringLiteral("labels that render markup:") + rich));
}

void PlainTextTest::theMainWindowsNoticeIsPlainText() {
    RecordingDriver recorder;
    testing_support::RecordingMessages messages;
    MainForm form(recorder, messages);
    form.showCardNotice(QString::fromStdString(kMarkup));
    auto* notice = form.findChild<QLabel*>(QStringLiteral("CardNotice"));
    QVERIFY(notice);
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    QCOMPARE(notice->text(), QString::fromStdString(kMarkup));
}

QTEST_MAIN(PlainTextTest)
#include "plain_text_test.moc"
