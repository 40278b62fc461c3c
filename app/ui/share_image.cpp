/*
 * Offers a picture in the save dialog under a safe name, with a filter derived from that name's
 * type.
 */
#include "ui/share_image.h"

#include "data/attachment_rules.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QMimeDatabase>
#include <stdexcept>

namespace velmora {

QStringList shareImageFilters(const QString &name)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeTypeFor(name));
    // The default type, application/octet-stream, says nothing about the content, so it gives no
    // filter, just like an unknown type or one without patterns.
    if (!type.isValid() || type.globPatterns().isEmpty() || type.isDefault())
        return {};
    return {type.filterString()};
}

QCoro::Task<bool> shareImage(ViewContext context, QByteArray bytes, QString name, std::optional<QRectF> origin,
                             QString text)
{
    (void)origin;
    (void)text;
    // Checked first, so no dialog opens for an empty picture.
    if (bytes.isEmpty())
        throw std::logic_error("Image is empty");
    const QString safe = safeFileName(name);
    SaveAsOptions options;
    options.nameFilters = shareImageFilters(safe);
    QCoro::Task<bool> saving = saveBytesAs(std::move(context), std::move(bytes), safe, std::move(options));
    co_return co_await std::move(saving);
}

} // namespace velmora
