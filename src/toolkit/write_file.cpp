/*
 * Writes a file through files::writeFile, turning Qt strings into the system's encoding and back,
 * and shows failures in a warning box.
 */
#include "toolkit/write_file.h"

#include "files/output.h"
#include "toolkit/message_service.h"

#include <QFile>

namespace toolkit {

bool writeFile(const QString& path, std::string_view data, QString* error) {
    const card::Refusal refused = files::writeFile(QFile::encodeName(path).toStdString(), data);
    // On success error keeps its old text, so go by the result.
    if (refused && error) {
        *error = QString::fromLocal8Bit(refused.reason());
    }
    return !refused;
}

void tellNotWritten(QWidget*, const QString& title, const QString& error) {
    QtMessageService().show({error, title, MessageIcon::Warning});
}

} // namespace toolkit
