/*
 * Builds native paths to the app's asset files, turning backslashes into slashes first so that
 * names written either way give the same path.
 */
#include "platform/app_assets.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora {

QString appAssetRoot()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app"));
}

QString assetPath(const QString &name, const QString &root)
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::toNativeSeparators(QDir::cleanPath(root + QLatin1Char('/') + relative));
}

} // namespace velmora
