#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace toolkit {

// Writes data whole to path, a name as a file dialog gives it (kept in the system's own
// encoding), or not at all; false with why in error when one is given.
bool writeFile(const QString& path, std::string_view data, QString* error);

// A box that says a file could not be written, and why.
void tellNotWritten(QWidget* parent, const QString& title, const QString& error);

} // namespace toolkit
