#pragma once

#include <QString>

namespace velmora {

// The maker folders that hold the installations of every product of the maker, current and
// older: one for data (account folders, chat stores) and one for preferences.
struct MakerFolders {
    QString data;
    QString config;
    bool operator==(const MakerFolders &) const = default;
};

// The folder of the current product inside each maker folder.
inline constexpr const char *kProductFolderName = "Qimu Linli";

// Throws std::runtime_error when the platform does not say where they are.
MakerFolders makerFolders();
// The current product's folders inside makerFolders().
QString productDataFolder();
QString productConfigFolder();

} // namespace velmora
