#include "pages/screenshot_page/shot_png.h"

#include <QImage>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>
#include <algorithm>
#include <vector>
#include <zlib.h>

namespace velmora::screenshot {

namespace {

constexpr int kLevel = 1;
// Rows a band holds at least: below this the bands' flush markers cost more than they save.
constexpr int kMinBandRows = 64;
constexpr qsizetype kMaxChunk = 0x7FFFFFFF;
// Rows filtered and deflated at a time within a band.
constexpr int kSliceRows = 16;

struct Band {
    int firstRow = 0;
    int rows = 0;
    QByteArray deflated;
    uLong adler = 0;
    uLong length = 0;
    bool ok = false;
};

void appendBigEndian(QByteArray &out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

void appendChunk(QByteArray &out, const char *type, const char *data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
    appendBigEndian(out, quint32(crc));
}

// The rows to encode; with `straighten` the same bytes, premultiplied ARGB32 made straight
// RGBA in place band by band before they are filtered.
struct Rows {
    const uchar *bits = nullptr;
    uchar *straighten = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
};

void straightenRow(uchar *line, int width)
{
    auto *pixel = reinterpret_cast<QRgb *>(line);
    for (int x = 0; x < width; ++x) {
        const QRgb straight = qUnpremultiply(pixel[x]);
        uchar *bytes = line + qsizetype(x) * 4;
        bytes[0] = uchar(qRed(straight));
        bytes[1] = uchar(qGreen(straight));
        bytes[2] = uchar(qBlue(straight));
        bytes[3] = uchar(qAlpha(straight));
    }
}

// The band's rows, each behind its filter byte (Sub: every byte less the one 4 to its left),
// deflated raw a few rows at a time through one small buffer; the last band ends the stream,
// the others flush to a byte boundary.
void deflateBand(const Rows &image, Band &band, bool last)
{
    const int width = image.width;
    const qsizetype rowBytes = qsizetype(width) * 4 + 1;
    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    band.length = uLong(rowBytes * band.rows);
    band.adler = adler32(0, nullptr, 0);
    QByteArray filtered(rowBytes * std::min(band.rows, kSliceRows), Qt::Uninitialized);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (int done = 0; done < band.rows && ok;) {
        const int rows = std::min(kSliceRows, band.rows - done);
        auto *out = reinterpret_cast<uchar *>(filtered.data());
        for (int y = 0; y < rows; ++y) {
            const qsizetype offset = qsizetype(band.firstRow + done + y) * image.stride;
            if (image.straighten)
                straightenRow(image.straighten + offset, width);
            const uchar *line = image.bits + offset;
            uchar *row = out + y * rowBytes;
            row[0] = 1;
            std::copy(line, line + 4, row + 1);
            for (qsizetype x = 4; x < qsizetype(width) * 4; ++x)
                row[1 + x] = uchar(line[x] - line[x - 4]);
        }
        done += rows;
        const uInt size = uInt(rowBytes * rows);
        band.adler = adler32(band.adler, out, size);
        stream.next_in = out;
        stream.avail_in = size;
        const int flush = done < band.rows ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            band.deflated.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            ok = ok && result == Z_STREAM_END;
    }
    deflateEnd(&stream);
    band.ok = ok;
}

QByteArray encodeRows(const Rows &rows)
{
    const int height = rows.height;
    // One core fewer than there are: the UI thread keeps one to draw on meanwhile.
    const int bands = std::clamp(std::min(QThread::idealThreadCount() - 1, height / kMinBandRows), 1, 64);
    std::vector<Band> work(static_cast<std::size_t>(bands));
    for (int i = 0, row = 0; i < bands; ++i) {
        const int count = height / bands + (i < height % bands ? 1 : 0);
        work[std::size_t(i)].firstRow = row;
        work[std::size_t(i)].rows = count;
        row += count;
    }
    const Band *lastBand = &work.back();
    QtConcurrent::blockingMap(work, [&rows, lastBand](Band &band) { deflateBand(rows, band, &band == lastBand); });

    QByteArray stream;
    // The zlib header of level 1 (fastest), no preset dictionary.
    stream.append(char(0x78));
    stream.append(char(0x01));
    uLong adler = adler32(0, nullptr, 0);
    for (const Band &band : work) {
        if (!band.ok)
            return {};
        stream.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    appendBigEndian(stream, quint32(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(rows.width));
    appendBigEndian(header, quint32(height));
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", header.constData(), header.size());
    for (qsizetype at = 0; at < stream.size(); at += kMaxChunk)
        appendChunk(png, "IDAT", stream.constData() + at, std::min(kMaxChunk, stream.size() - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace

QByteArray encodeRgbaPng(const QImage &rgba)
{
    if (rgba.isNull() || rgba.format() != QImage::Format_RGBA8888)
        return {};
    return encodeRows(Rows{rgba.constBits(), nullptr, rgba.bytesPerLine(), rgba.width(), rgba.height()});
}

QByteArray straightenAndEncodePng(uchar *pixels, int width, int height)
{
    if (!pixels || width < 1 || height < 1)
        return {};
    return encodeRows(Rows{pixels, pixels, qsizetype(width) * 4, width, height});
}

} // namespace velmora::screenshot
