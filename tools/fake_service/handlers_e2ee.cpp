/*
 * Answers one operation with the device records stored for a room. The records live in a directory
 * object that is a child of the service, so the handler and the code that fills the directory work
 * on the same one, and a change shows in the next answer.
 */
#include "handlers_e2ee.h"

#include "fake_service.h"

#include <QRegularExpression>

namespace velmora::fake {

Json FakeEncryptionDirectory::answer(qint64 roomId) const
{
    Json out = Json::object();
    out["devices"] = Json::array();
    if (const auto it = m_devices.find(roomId); it != m_devices.end()) {
        for (const Json &record : it->second)
            out["devices"].push_back(record);
    }
    // The field is left out, not sent as null, when no verification device was set or it was set
    // to nullopt.
    if (const auto it = m_verification.find(roomId); it != m_verification.end() && it->second)
        out["verification_device"] = *it->second;
    return out;
}

FakeEncryptionDirectory &fakeEncryptionDirectory(FakeService &service)
{
    if (auto *directory = service.findChild<FakeEncryptionDirectory *>(QString(), Qt::FindDirectChildrenOnly))
        return *directory;
    // Creating the directory and binding the operation happen together, so the second lookup finds
    // the object.
    registerEncryptionHandlers(service);
    return *service.findChild<FakeEncryptionDirectory *>(QString(), Qt::FindDirectChildrenOnly);
}

void registerEncryptionHandlers(FakeService &service)
{
    auto *directory = &addOnOf<FakeEncryptionDirectory>(service, [&] { return new FakeEncryptionDirectory(&service); });

    service.on(
        QStringLiteral("user@qel_chat_user_encryption_directory"),
        [directory](const FakeRequest &r) {
            // device_id has to be 64 lowercase hex digits; message_id may be null but must
            // otherwise be an integer.
            static const QRegularExpression deviceId(QStringLiteral("^[0-9a-f]{64}$"));
            const Json &room = jsonField(r.query, "room_id");
            const Json &device = jsonField(r.query, "device_id");
            const Json &message = jsonField(r.query, "message_id");
            if (!room.is_number_integer() || room.get<qint64>() <= 0 || !device.is_string() ||
                !deviceId.match(toQString(device.get<std::string>())).hasMatch() ||
                (!message.is_null() && !message.is_number_integer()))
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
            return directory->answer(room.get<qint64>());
        },
        true);
}

} // namespace velmora::fake
