#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

namespace velmora::test {

// Saves a picture of a view under the build folder's screenshots/<area>/<name>.png, for people
// to look at; answers the path.
inline QString saveScreenshot(const QImage &image, const QString &area, const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    while (!dir.exists(QStringLiteral("CMakeCache.txt")) && dir.cdUp()) {
    }
    const QString folder = dir.filePath(QStringLiteral("screenshots/") + area);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

} // namespace velmora::test
