#pragma once

// Sharing one picture. This desktop has no share sheet: the picture is offered in the save
// dialog instead, under a safe form of its name and filtered to its type, from where it can be
// sent on with any program.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// Throws std::logic_error "Image is empty" for no bytes. True once the picture was written,
// false when the dialog was dismissed; a failed write throws as saveBytesAs does. `origin`
// and `text` are what a share sheet would anchor at and carry; the save dialog has no use for
// them.
QCoro::Task<bool> shareImage(ViewContext context, QByteArray bytes, QString name,
                             std::optional<QRectF> origin = std::nullopt, QString text = {});

// The save dialog's filter for the name's type ("PNG image (*.png)"); none for an unknown type.
QStringList shareImageFilters(const QString &name);

} // namespace velmora
