#pragma once

// Saving bytes or a file where the user chooses, and the on-screen box of a view (the origin
// of a share sheet).

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class QQuickItem;

namespace velmora {

class ViewContext;

// The file name the save dialog suggests for `name` (safeFileName).
QString suggestedSaveName(const QString &name);

// Writes the whole file through a temporary beside it that replaces the file only once every
// byte is on disk (QSaveFile::commit); false for a failed write, which leaves an older file as
// it was. Safe on a worker thread.
bool writeFileWhole(const QString &path, const QByteArray &bytes);

// Offers the save dialog (any file type, unless `nameFilters` narrow it) with the suggested
// name: true once the bytes were written to the chosen place, false when the dialog was
// dismissed. A failed write throws ApiException "FILE_SAVE_FAILED" with the user's text; it is
// never reported as saved.
QCoro::Task<bool> saveBytesAs(ViewContext context, QByteArray bytes, QString name, QStringList nameFilters = {});
// The same for a local file, read whole first; a read failure throws.
QCoro::Task<bool> saveFileAs(ViewContext context, QString path, QString name);

// The item's box in window coordinates, or none before it was laid out in a window.
std::optional<QRectF> globalRectOf(const QQuickItem *item);

} // namespace velmora
