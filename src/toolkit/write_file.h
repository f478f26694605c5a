#pragma once

#include <QByteArray>
#include <QString>

namespace toolkit {

// Writes data to path, replacing what was there; false, with the reason in error when
// one is given, when the file cannot be opened or written whole.
bool writeFile(const QString& path, const QByteArray& data, QString* error);

} // namespace toolkit
