#pragma once

#include "card/encoding.h"

#include <QWidget>

#include <cstdint>

class QPushButton;
class SettingsHost;

namespace card {
class PortDriver;
}
namespace toolkit {
class MessageService;
}

// The port settings dialog: the direction of each port, programmed into the 8255 as a
// mode 0 control word at base + 3. Hidden, never destroyed, after OK, so the choices
// stay from one showing to the next.
class Properties final : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::int16_t LastResult = 0;
        std::int16_t AddressError = 0;
        card::ControlWordBits bits;
        std::int16_t CardBase = 0;
        std::int16_t ControlWord = 0;
    };

    // A tool window of parent, which is the main window that host stands for.
    Properties(SettingsHost& host, QWidget* parent, card::PortDriver& driver,
               toolkit::MessageService& messages);

    const Fields& fields() const { return fields_; }

signals:
    // The control word has just been written to the card at cardBase + 3.
    void controlWordWritten(std::int16_t cardBase);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* addOption(QWidget* frame, const QString& name, const QString& caption, int left,
                           bool selected);
    void Command1Click();
    bool rumus(const QString& nilai);

    SettingsHost& host_;
    card::PortDriver& driver_;
    toolkit::MessageService& messages_;
    Fields fields_;

    QPushButton* Option1 = nullptr;
    QPushButton* Option2 = nullptr;
    QPushButton* Option3 = nullptr;
    QPushButton* Option4 = nullptr;
    QPushButton* Option5 = nullptr;
    QPushButton* Option6 = nullptr;
    QPushButton* Command1 = nullptr;
};
