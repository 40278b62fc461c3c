#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

// Brings one account folder of an older installation into the new data folder: copied
// whole when the account has no folder here yet (with stored attachment paths moved to
// the new place), otherwise its chat store is merged into the new one without
// overwriting history. The old folder itself is never changed. A first copy is made and
// rewritten in a sibling folder that is renamed into place only when both steps
// succeeded, so an interrupted migration leaves no account folder and runs again.
struct LegacyMigrationHooks {
    std::function<void()> afterCopy; // tests: between the copy and the path rewrite
};
QCoro::Task<> migrateLegacyChatFolder(QString oldFolder, QString newFolder, LegacyMigrationHooks hooks = {});

// Copies files and sub-folders (links and other items are skipped); the copies are
// owner-only.
void copyFolderTree(const QString &folder, const QString &target);

// Points local paths under the old folder at the same files under the new one.
QCoro::Task<> rewriteMovedPaths(QString oldFolder, QString newFolder);

} // namespace velmora
