#pragma once

#include "check/record.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace check_report {

// The files a Card Check is filed as.
QByteArray json(const check::CheckRecord& record);
QByteArray junit(const check::CheckRecord& record);
// Self-contained: styles and the picture of the pins inline, nothing fetched.
QByteArray html(const check::CheckRecord& record);
// Through Qt's own PDF writer; needs a QGuiApplication (offscreen will do).
bool writePdf(const check::CheckRecord& record, const QString& path, QString* error);

// Writes data to path, or to standard output for "-"; false with the reason otherwise.
bool writeFile(const QString& path, const QByteArray& data, QString* error);

// How each result is coloured in the picture of the pins.
QColor colourOf(check::Outcome outcome);
// How the verdict is coloured, in the reports and the window.
QColor verdictColour(check::Verdict verdict);

} // namespace check_report
