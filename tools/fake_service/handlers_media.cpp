/*
 * Draws gradient PNG pictures in memory and queues them, with one small video, as messages in the
 * neighbour's room. Each item takes a fresh id from the send counter, and its file is stored under
 * that id before the message with the same id is queued. The PNG is put together by hand from
 * header, pixel rows and chunks; Qt supplies only the compression and byte order.
 */
#include "handlers_media.h"

#include "fake_send.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "handlers_attachments.h"
#include "handlers_bubbles.h"
#include "handlers_conversation.h"

#include <QtEndian>

namespace velmora::fake {

namespace {

// CRC-32 as PNG uses it, worked bit by bit from the low end: 0u - (crc & 1u) is all ones when the
// lowest bit is set and zero otherwise, so the polynomial is mixed in without a branch.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length field counts the data alone, while the CRC covers type and data together. Exactly
// four characters of the type are read.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    char word[4];
    qToBigEndian(quint32(data.size()), word);
    png.append(word, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    qToBigEndian(pngCrc(typed), word);
    png.append(word, 4);
}

} // namespace

QByteArray demoPng(int width, int height, int tone)
{
    QByteArray header;
    char word[4];
    qToBigEndian(quint32(width), word);
    header.append(word, 4);
    qToBigEndian(quint32(height), word);
    header.append(word, 4);
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    QByteArray raw;
    raw.reserve(qsizetype(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        // Each row starts with a filter byte; 0 leaves its pixels unfiltered.
        raw.append('\0');
        for (int x = 0; x < width; ++x) {
            // The max keeps a one-pixel side from dividing by zero. At 1200 x 900, g runs from 0
            // at the top left to (255 + 255) / 2 = 255 at the bottom right.
            const int g = (x * 255 / std::max(1, width - 1) + y * 255 / std::max(1, height - 1)) / 2;
            const uchar rgb[3] = {uchar(tone == 0 ? 200 : g), uchar(tone == 1 ? 180 : 255 - g), uchar(tone == 2 ? 210 : g / 2)};
            raw.append(reinterpret_cast<const char *>(rgb), 3);
        }
    }
    // qCompress puts the length in front of a zlib stream, which is what IDAT holds.
    const QByteArray deflated = qCompress(raw, 6).mid(4);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflated);
    appendChunk(png, "IEND", {});
    return png;
}

void queueMediaDemo(FakeService &service, std::int64_t nowSeconds)
{
    FakeSync &sync = FakeSync::of(service);
    FakeAttachments &files = fakeAttachments(service);
    struct Item {
        const char *name;
        const char *mime;
        int width;
        int height;
        int tone;
        bool video;
    };
    const Item items[] = {{"绣球.png", "image/png", 1200, 900, 0, false},
                          {"店门口.png", "image/png", 800, 1200, 1, false},
                          {"花束.png", "image/png", 1600, 1000, 2, false},
                          {"包花.mp4", "video/mp4", 0, 0, 0, true}};
    // The four items are stamped 90, 75, 60 and 45 seconds before now, so they stay in list order
    // and in the past.
    std::int64_t at = nowSeconds - 90;
    for (const Item &item : items) {
        const std::int64_t id = FakeSend::of(service).nextMessageId();
        const QByteArray bytes = item.video ? tinyMp4(3) : demoPng(item.width, item.height, item.tone);
        FakeAttachment file;
        file.bytes = bytes;
        file.name = QString::fromUtf8(item.name);
        file.mime = QString::fromUtf8(item.mime);
        files.put(id, std::move(file));
        Json m = FakeSync::message(kNeighbourRoom, id, 10002, QString(), at);
        m["sender_name"] = "周一鸣";
        m["message_kind"] = item.video ? "video" : "image";
        Json attachment{{"name", item.name}, {"size", bytes.size()}, {"mime", item.mime}};
        if (item.video) {
            attachment["duration"] = 3;
            attachment["width"] = 320;
            attachment["height"] = 240;
        } else {
            attachment["width"] = item.width;
            attachment["height"] = item.height;
        }
        m["attachment"] = attachment;
        sync.queue(m);
        at += 15;
    }
}

} // namespace velmora::fake
