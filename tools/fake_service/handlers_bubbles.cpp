/*
 * Builds the smallest MP4 layout by hand: a file type box, a movie header carrying the duration,
 * and an empty media data box. There are no tracks or samples, so only the header's values can be
 * read from it.
 */
#include "handlers_bubbles.h"

#include "fake_service.h"

#include <QtEndian>

namespace velmora::fake {

namespace {

QByteArray box(const char *type, const QByteArray &payload)
{
    // The size counts its own 4 bytes and the 4 of the type, so an empty payload gives 8.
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
    // At 1000 units per second, 3 seconds is stored as 3000.
    mvhd += be32(1000) + be32(quint32(seconds) * 1000); // timescale, duration
    mvhd += be32(0x00010000);                      // rate 1.0
    // The explicit length keeps the zero byte, which a plain C string would drop.
    mvhd += QByteArray("\x01\x00", 2) + QByteArray(10, '\0'); // volume 1.0, reserved
    const quint32 matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (quint32 m : matrix)
        mvhd += be32(m);
    mvhd += QByteArray(24, '\0'); // pre-defined
    mvhd += be32(2);              // next track id
    return ftyp + box("moov", box("mvhd", mvhd)) + box("mdat", QByteArray());
}

void registerBubbleHandlers(FakeService &)
{
}

} // namespace velmora::fake
