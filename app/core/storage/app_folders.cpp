#include "core/storage/app_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace velmora {

// Where the installation lives.
// Windows: everything under "com.kestrio" in the roaming application-data folder (%APPDATA%),
// as earlier builds kept it, so their folders are found there.
// Linux and other XDG desktops: "com.kestrio" in the XDG data folder ($XDG_DATA_HOME, by
// default ~/.local/share) holds the account folders and chat stores, and "com.kestrio" in the
// XDG config folder ($XDG_CONFIG_HOME, by default ~/.config) holds the preferences; both have
// the same product sub-folders ("Qimu Linli", and those of older builds).
MakerFolders makerFolders()
{
    const QString maker = QStringLiteral("com.kestrio");
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        throw std::runtime_error("APPDATA is not set");
    const QString folder = QDir(appData).filePath(maker);
    return {folder, folder};
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (data.isEmpty() || config.isEmpty())
        throw std::runtime_error("the data and config folders are unknown");
    return {QDir(data).filePath(maker), QDir(config).filePath(maker)};
#endif
}

QString productDataFolder()
{
    return QDir(makerFolders().data).filePath(QString::fromLatin1(kProductFolderName));
}

QString productConfigFolder()
{
    return QDir(makerFolders().config).filePath(QString::fromLatin1(kProductFolderName));
}

} // namespace velmora
