#pragma once

// Sharing one picture. This desktop has no share sheet: the picture is kept as a file in a
// folder of this user only and that folder opens in the file manager, where it can be dragged
// into any program or sent on.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// The folder shared pictures are kept in (owner-only, under the user's cache).
QString sharedImagesFolder();

// Opens a folder in the desktop's file manager; false when nothing took it.
using FolderRevealer = std::function<bool(const QString &folder)>;
FolderRevealer systemFolderRevealer();

// Writes the bytes as safeFileName(name) into `folder` (off the UI thread) and reveals it.
// Throws FormatException "Image is empty" for no bytes, and ApiException "SHARE_FAILED" when
// the file cannot be written or no file manager opens. `origin` and `label` are what a share
// sheet would anchor and title; this desktop has none to give them to.
QCoro::Task<QString> shareImage(QByteArray bytes, QString name, std::optional<QRectF> origin, QString label,
                                QString folder = sharedImagesFolder(),
                                FolderRevealer reveal = systemFolderRevealer());

} // namespace velmora
