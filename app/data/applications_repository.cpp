/*
 * Sends application requests through the shared ApiClient, putting one common prefix in front of
 * each action name. Reads go out through get and prepared commands through run. Images take a
 * third path: uploadAvatar and uploadLicense choose the actions, the id prefix and the size limit,
 * uploadAnnex packs these into an AnnexUpload, and uploadChunked does the sending.
 */
#include "data/applications_repository.h"

#include "core/api/api_client.h"
#include "core/api/random.h"
#include "data/application_command.h"
#include "data/chunked_annex.h"

namespace velmora {

// The arguments are taken by value because a coroutine keeps its own copies across a suspension,
// whereas a reference could dangle by then.
QCoro::Task<Json> ApplicationsRepository::get(QString action, Json query) const
{
    co_return co_await m_client->call(QStringLiteral("user@qel_service_user_") + action, QStringLiteral("GET"),
                                      std::move(query));
}

// The query is an empty object because everything the command carries travels in the POST body.
QCoro::Task<Json> ApplicationsRepository::run(ApplicationCommand command) const
{
    co_return co_await m_client->call(QStringLiteral("user@qel_service_user_") + command.action(),
                                      QStringLiteral("POST"), Json::object(), command.body());
}

// Both actions get the service prefix here, so callers pass the bare names. The bytes travel
// beside the AnnexUpload, not in it.
QCoro::Task<std::int64_t> ApplicationsRepository::uploadAnnex(QString action, QString cancelAction, QString uploadId,
                                                              QByteArray bytes, QString name, std::int64_t largestBytes,
                                                              std::function<bool()> stopped) const
{
    AnnexUpload upload;
    upload.operation = QStringLiteral("user@qel_service_user_") + action;
    upload.cancelOperation = QStringLiteral("user@qel_service_user_") + cancelAction;
    upload.uploadId = std::move(uploadId);
    upload.name = std::move(name);
    upload.largestBytes = largestBytes;
    upload.tooLargeCode = QStringLiteral("IMAGE_TOO_LARGE");
    upload.tooLargeMessage = QStringLiteral("图片处理后仍过大，请换一张图片");
    upload.stopped = std::move(stopped);
    co_return co_await uploadChunked(m_client, std::move(bytes), std::move(upload));
}

QCoro::Task<std::int64_t> ApplicationsRepository::uploadAvatar(QByteArray bytes, QString name,
                                                               std::function<bool()> stopped) const
{
    // Upload and cancel share one action. A new request key for each call keeps two uploads of the
    // same picture apart, and the leading "a" separates these ids from the "l" ids of
    // uploadLicense.
    co_return co_await uploadAnnex(QStringLiteral("avatar_upload"), QStringLiteral("avatar_upload"),
                                   QStringLiteral("a") + newRequestKey(), std::move(bytes), std::move(name), kAvatarBytes,
                                   std::move(stopped));
}

QCoro::Task<std::int64_t> ApplicationsRepository::uploadLicense(QByteArray bytes, QString name,
                                                                std::function<bool()> stopped) const
{
    co_return co_await uploadAnnex(QStringLiteral("license_upload"), QStringLiteral("license_cancel"),
                                   QStringLiteral("l") + newRequestKey(), std::move(bytes), std::move(name),
                                   kLicenseBytes, std::move(stopped));
}

} // namespace velmora
