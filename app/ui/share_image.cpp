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
    if (!type.isValid() || type.globPatterns().isEmpty() || type.isDefault())
        return {};
    return {type.filterString()};
}

QCoro::Task<bool> shareImage(ViewContext context, QByteArray bytes, QString name, std::optional<QRectF> origin,
                             QString text)
{
    (void)origin;
    (void)text;
    if (bytes.isEmpty())
        throw std::logic_error("Image is empty");
    const QString safe = safeFileName(name);
    QStringList filters = shareImageFilters(safe);
    co_return co_await saveBytesAs(std::move(context), std::move(bytes), safe, SaveAsOptions{{}, std::move(filters)});
}

} // namespace velmora
