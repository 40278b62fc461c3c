/*
 * Pure helpers that turn a colour or a picked file into its stored form and decide whether a
 * replaced picture may be deleted.
 */
#include "pages/chat_background_page/chat_background_rules.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::chat_background {

QString swatchValue(QRgb color)
{
    // 0xFFEDEDED becomes "#ffededed".
    return QLatin1Char('#') + QString::number(quint32(color), 16);
}

QString pictureFileName(std::int64_t roomId, std::int64_t micros, const QString &pickedPath)
{
    // For room 7 at 1000 µs, "a.tar.gz" gives "7_1000.gz" and "photo" gives "7_1000".
    const QString suffix = QFileInfo(pickedPath).suffix();
    return QString::number(roomId) + QLatin1Char('_') + QString::number(micros) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool removablePicture(const QString &old, const QString &replacement, const QString &backgroundsDir)
{
    if (old.isEmpty() || old == replacement || old.startsWith(QLatin1Char('#')))
        return false;
    const QFileInfo file(old);
    const QString canonical = file.canonicalFilePath();
    const QString folder = QFileInfo(backgroundsDir).canonicalFilePath();
    // A canonical path is empty when the file or folder does not exist, so two missing paths can
    // never count as a match.
    if (canonical.isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo resolved(canonical);
    return resolved.isFile() && !resolved.isSymLink() && resolved.absolutePath() == folder;
}

} // namespace velmora::chat_background
