#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;
class ApplicationCommand;

// Applications (accounts that publish posts, menus and shops); its operations are added
// by the application screens.
class ApplicationsRepository {
public:
    explicit ApplicationsRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

    // GET "user@qel_service_user_" + action with the query; answers the data.
    QCoro::Task<Json> get(QString action, Json query = Json::object()) const;
    // POST "user@qel_service_user_" + the command's action with its body; answers the data.
    QCoro::Task<Json> run(ApplicationCommand command) const;

    // Sends the prepared image as an annex (chunks to "user@qel_service_user_" + action, the
    // cancel to + cancelAction) and answers its id. `stopped` (may be empty) is asked before
    // every chunk: a caller gone between chunks ends the upload with its one cancel.
    QCoro::Task<std::int64_t> uploadAnnex(QString action, QString cancelAction, QString uploadId, QByteArray bytes,
                                          QString name, std::int64_t largestBytes,
                                          std::function<bool()> stopped = {}) const;
    // An application avatar of at most 512 KiB; its cancel goes to "avatar_upload" itself.
    QCoro::Task<std::int64_t> uploadAvatar(QByteArray bytes, QString name, std::function<bool()> stopped = {}) const;
    // A business licence of at most 8 MiB; cancelled by "license_cancel".
    QCoro::Task<std::int64_t> uploadLicense(QByteArray bytes, QString name, std::function<bool()> stopped = {}) const;

    static constexpr std::int64_t kAvatarBytes = 524'288;
    static constexpr std::int64_t kLicenseBytes = 8'388'608;

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
