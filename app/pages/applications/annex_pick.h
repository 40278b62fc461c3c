#pragma once

// The image pick of the applications pages: one picture chosen, refused over 20 MiB before it
// is read, re-encoded without its metadata within the upload's limit, then sent as an avatar or
// licence annex. Only the re-encoding leaves the device.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ApplicationsRepository;
class ViewContext;

struct PickedAnnex {
    std::int64_t annexId = 0;
    QByteArray prepared;
};

enum class AnnexKind { Avatar, License };

// None when nothing was picked or the page closed on the way. Fails with "IMAGE_TOO_LARGE"
// "请选择 20 MB 以内的图片" for an empty, unreadable or oversized file, or with the image
// preparation's and the upload's own failures. A page closed between chunks stops the upload.
QCoro::Task<std::optional<PickedAnnex>> pickAndUploadAnnex(ViewContext context,
                                                           std::shared_ptr<ApplicationsRepository> repository,
                                                           AnnexKind kind);

inline constexpr qint64 kAnnexPickBytes = 20'971'520;

} // namespace velmora
