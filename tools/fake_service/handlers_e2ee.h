#pragma once

#include "core/json/json.h"

#include <QObject>
#include <map>
#include <optional>
#include <vector>

namespace velmora::fake {

class FakeService;

// The service's encryption directory: per room, the published device records of its
// members and optionally the room's verification device.
class FakeEncryptionDirectory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDevices(qint64 roomId, std::vector<Json> records) { m_devices[roomId] = std::move(records); }
    void addDevice(qint64 roomId, Json record) { m_devices[roomId].push_back(std::move(record)); }
    void setVerificationDevice(qint64 roomId, std::optional<Json> record)
    {
        m_verification[roomId] = std::move(record);
    }

    // The answer for a room: {"devices": [...], "verification_device"?: {...}}.
    Json answer(qint64 roomId) const;

private:
    std::map<qint64, std::vector<Json>> m_devices;
    std::map<qint64, std::optional<Json>> m_verification;
};

// "user@qel_chat_user_encryption_directory" (signed-in callers only).
void registerEncryptionHandlers(FakeService &service);
// The directory registered by registerEncryptionHandlers (registering it when missing).
FakeEncryptionDirectory &fakeEncryptionDirectory(FakeService &service);

} // namespace velmora::fake
