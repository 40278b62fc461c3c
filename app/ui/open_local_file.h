#pragma once

// Opening a received file with the desktop's application for it. A received program or script
// is never started from a tap: the user is told what it is and may only show it in its folder.

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// Opens `path` (or, for an executable file the user chose to reveal, its folder) with
// `opener`; when nothing takes it and the view is still shown, the toast "没有可以打开此文件的应用"
// / "No app can open this file".
QCoro::Task<> openReceivedFile(ViewContext context, std::function<bool(const QString &)> opener, QString path);

} // namespace velmora
