#pragma once

#include <QString>

namespace velmora {

// The folder that holds the app's "assets/…" files on disk: "data/app" next to the executable.
QString appAssetRoot();
// The full path of an asset name such as "assets/tray.ico" or "assets\icon_1024.png", with the
// platform's separators.
QString assetPath(const QString &name, const QString &root = appAssetRoot());

} // namespace velmora
