#include "handlers_bubbles.h"

#include "fake_service.h"

#include <QtEndian>

namespace velmora::fake {

namespace {

QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), out.data());
    return out + QByteArray(type, 4) + payload;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(v, out.data());
    return out;
}

} // namespace

QByteArray tinyMp4(int seconds)
{
    const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(0x200) + "isomiso2mp41");
    QByteArray mvhd = be32(0);                     // version 0, no flags
    mvhd += be32(0) + be32(0);                     // created, modified
    mvhd += be32(1000) + be32(quint32(seconds) * 1000); // timescale, duration
    mvhd += be32(0x00010000);                      // rate 1.0
    mvhd += QByteArray("\x01\x00", 2) + QByteArray(10, '\0'); // volume 1.0, reserved
    const quint32 matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (quint32 m : matrix)
        mvhd += be32(m);
    mvhd += QByteArray(24, '\0'); // pre-defined
    mvhd += be32(2);              // next track id
    return ftyp + box("moov", box("mvhd", mvhd)) + box("mdat", QByteArray());
}

FakePackets &fakePackets(FakeService &service)
{
    if (auto *packets = service.findChild<FakePackets *>(QString(), Qt::FindDirectChildrenOnly))
        return *packets;
    registerBubbleHandlers(service);
    return *service.findChild<FakePackets *>(QString(), Qt::FindDirectChildrenOnly);
}

void registerBubbleHandlers(FakeService &service)
{
    auto *packets = &addOnOf<FakePackets>(service, [&] { return new FakePackets(&service); });
    service.on(
        QStringLiteral("packet@qel_redpacket_packet_detail"),
        [packets](const FakeRequest &r) {
            const qint64 id = jsonInt(jsonField(r.query, "id"));
            if (id < 1)
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
            const Json *detail = packets->detail(id);
            if (!detail)
                throw FakeError(QStringLiteral("PACKET_NOT_FOUND"), QStringLiteral("红包不存在"), 404);
            return *detail;
        },
        true);
}

} // namespace velmora::fake
