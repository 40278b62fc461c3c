#pragma once

// Opening a web link outside the app from a view, with the view's toast when it fails.

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// openExternalLink; when it answers false and the context is still mounted, the toast
// "操作未完成，请稍后再试". Answers whether the link was opened; never throws.
QCoro::Task<bool> openLink(ViewContext context, QUrl url);

} // namespace velmora
