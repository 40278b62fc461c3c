#pragma once

#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace velmora::runner {

// A file's thumbnail of about `size` x `size` pixels (a larger one may come):
// {"width", "height", "pixels" (blue, green, red, alpha, rows from the top)}, or null when
// there is none. Only thumbnails, never an icon: pictures are scaled down from the file,
// other files (videos) come from the desktop's thumbnail cache when a file manager made
// one. Only regular files are read. The work runs on a worker thread.
QCoro::Task<QVariant> loadThumbnail(QString path, int size);

// The same, on the calling thread; `cacheFolder` is the desktop's thumbnail folder.
QVariant thumbnailOf(const QString &path, int size, const QString &cacheFolder);

} // namespace velmora::runner
