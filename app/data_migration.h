#pragma once

#include "core/storage/app_folders.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace velmora {

// The files of the running app's stores that a migration carries over.
struct MigrationFiles {
    // The preferences store's file, in the config folder.
    QString preferences = QStringLiteral("preferences.json");
    // The secure store's data file in the data folder; empty when the secure store keeps its
    // entries in the operating system's storage and there is no file to copy.
    QString secureStore;
};

// Carries the preferences, the secure store and the account folders of older installations
// ("Mirel Dovra", "Zentarq", "Velmora") into the current product's folders. Each older folder
// is recorded in the current data folder's ".legacy-migrated" once all of it came over and is
// skipped from then on; failed steps are logged and tried again at the next start. Older
// folders are only read. Throws when the current folders cannot be made or the record cannot
// be written.
QCoro::Task<> migrateWindowsData(MakerFolders makers, MigrationFiles files = {});

} // namespace velmora
