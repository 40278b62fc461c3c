/*
 * Exercises prepareImage from encoded bytes to encoded bytes. Helpers build pictures in memory,
 * prepare() runs the task to its end with an optional byte limit and strip flag, and the slots
 * compare the returned bytes, name and dimensions with what went in. Without strip a result may be
 * the untouched input, a smaller PNG or a JPEG, and the extension of the returned name follows
 * that choice. Refusals arrive as ApiException and are checked by code. Generated pictures use a
 * fixed seed or one flat colour, so repeated runs feed the same pixels.
 */
#include "core/api/api_exception.h"
#include "data/image_prepare.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <zlib.h>

using namespace velmora;

namespace {

// The buffer writes straight into the local array. A quality of -1 leaves the setting to Qt's
// encoder, and a format Qt has no writer for yields an empty array.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

// Noise compresses badly, so re-encoding sizes are predictable.
QImage noise(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    // The fixed seed gives the same pixels on each run, which keeps the size comparisons in the
    // tests repeatable.
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y) {
        // Treating a line as quint32 values holds only for formats with 32 bits per pixel, so
        // callers must pass RGB32 or ARGB32.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // RGB32 expects its top byte to be 0xFF, so it is forced on. For ARGB32 the random top
        // byte stays and becomes an alpha that varies per pixel.
        for (int x = 0; x < w; ++x)
            line[x] = random.generate() | (format == QImage::Format_RGB32 ? 0xFF000000u : 0u);
    }
    return image;
}

// The opposite of noise(): a single colour compresses to very little. The alpha of the colour
// survives only in a format that stores it, such as ARGB32.
QImage flat(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// Lays out one PNG chunk: big-endian data length, four-byte type, data, CRC. An empty chunk such
// as IEND therefore takes 4 + 4 + 0 + 4 = 12 bytes.
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    // The CRC covers type and data but not the length field, so it needs its own input instead of
    // the bytes gathered in out.
    const QByteArray crcInput = type + data;
    const quint32 crc =
        crc32(0, reinterpret_cast<const Bytef *>(crcInput.constData()), uInt(crcInput.size()));
    QByteArray crcBytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(crc, crcBytes.data());
    return out + crcBytes;
}

// A PNG that declares a huge picture but holds almost nothing.
QByteArray pngBomb(quint32 w, quint32 h)
{
    // Width sits at offset 0 and height at offset 4. The three bytes after the colour type stay
    // zero: default compression, default filtering, no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // RGB
    // The sizes add up to 8 for the signature, 25 for IHDR, 20 for IDAT and 12 for IEND: 65 bytes,
    // whatever dimensions are declared.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray::fromHex("789c030000000001")) + chunk("IEND", {});
}

// Splices an EXIF block with the given orientation right after the JPEG's SOI marker.
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"); // big-endian TIFF, IFD at 8
    tiff += QByteArray::fromHex("0001");                       // one entry
    tiff += QByteArray::fromHex("011200030000000100");         // Orientation, SHORT, count 1
    // The hex above already ends with the high byte of the SHORT, so only the low byte follows.
    // Two zero bytes then pad the value field to four, making the entry 9 + 1 + 2 = 12 bytes.
    tiff += char(orientation);
    tiff += QByteArray::fromHex("0000");
    tiff += QByteArray::fromHex("00000000"); // no next IFD
    // The explicit length of 6 keeps both NUL bytes, which a plain C string conversion would cut
    // off.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    QByteArray length(2, Qt::Uninitialized);
    // A JPEG segment length counts its own two bytes but not the marker. Here the payload is 6 +
    // 26 = 32 bytes, so the field holds 34.
    qToBigEndian<quint16>(quint16(payload.size() + 2), length.data());
    segment += length + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Two frames of one pixel each (black, then white).
const QByteArray kTwoFrameGif = QByteArray::fromHex("474946383961010001008000000000"
                                                    "00ffffff"
                                                    "21f904040a0000002c000000000100010000020244"
                                                    "0100"
                                                    "21f904040a0000002c000000000100010000020284"
                                                    "51003b");

// Blocks until the task is done, so an ApiException thrown by the preparation reaches the try
// blocks in the tests.
PreparedImage prepare(const QByteArray &bytes, const QString &name, std::optional<qint64> maxBytes = {},
                      bool strip = false)
{
    return test::runTask(prepareImage(bytes, name, maxBytes, strip));
}

// Bytes that cannot be decoded leave the image null and give a size of 0 x 0, so a comparison with
// the expected size fails plainly.
QSize decodedSize(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image.size();
}

} // namespace

// Qt Test runs each slot as a case. A slot ending in _data fills a table, and the slot of the same
// name then runs once per row.
class TestImagePrepare : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void smallJpegThatReencodesLargerIsKept()
    {
        // The low quality of 30 makes the input small for its dimensions, so that encoding it
        // again gains nothing and the original bytes are returned.
        const QByteArray input = encoded(noise(800, 600), "jpeg", 30);
        const PreparedImage result = prepare(input, QStringLiteral("holiday.jpg"));
        QCOMPARE(result.bytes, input);
        QCOMPARE(result.name, QStringLiteral("holiday.jpg"));
        QCOMPARE(result.width, 800);
        QCOMPARE(result.height, 600);
    }

    void largePictureIsBoundedTo1920_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("expected");
        // The longer side goes to 1920 and the other follows: 1920 / 4000 = 0.48, so 3000 becomes
        // 1440 here and 1000 becomes 480 in the portrait row.
        QTest::newRow("landscape") << 4000 << 3000 << QSize(1920, 1440);
        QTest::newRow("portrait") << 1000 << 4000 << QSize(480, 1920);
    }
    void largePictureIsBoundedTo1920()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, expected);
        const QByteArray input = encoded(flat(w, h, Qt::darkCyan), "jpeg", 90);
        // The name covers three rules at once: the directory is dropped, the inner dot stays, and
        // the extension is written in lower case.
        const PreparedImage result = prepare(input, QStringLiteral("dir/big.photo.JPG"));
        QCOMPARE(result.name, QStringLiteral("big.photo.jpg"));
        QCOMPARE(QSize(*result.width, *result.height), expected);
        QCOMPARE(decodedSize(result.bytes), expected);
        QVERIFY(result.bytes.startsWith("\xff\xd8"));
    }

    void namesOutsideTheKeepListAreRenamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bmp") << "photo.BMP"
                             << "photo.jpg";
        QTest::newRow("no extension") << "scan"
                                      << "scan.jpg";
    }
    void namesOutsideTheKeepListAreRenamed()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The content is BMP in both rows, and 64 x 64 is far below the size bound, so the
        // conversion to JPEG does not come from scaling.
        const QByteArray input = encoded(flat(64, 64, Qt::red), "bmp");
        const PreparedImage result = prepare(input, name);
        QCOMPARE(result.name, expected);
        QVERIFY(result.bytes.startsWith("\xff\xd8"));
    }

    void nameWithoutBaseBecomesImage()
    {
        // A width of 3000 forces a new encoding. Either format may come out smaller for this
        // picture, so the test pins the base name and accepts both extensions.
        const QByteArray input = encoded(flat(3000, 100, Qt::blue), "png");
        const PreparedImage result = prepare(input, QStringLiteral(".png"));
        QVERIFY(result.name == QStringLiteral("image.png") || result.name == QStringLiteral("image.jpg"));
    }

    void transparentPngs()
    {
        // Small and flat: the input file is smaller than any JPEG, so it is kept.
        const QByteArray small = encoded(flat(300, 300, QColor(0, 0, 255, 80), QImage::Format_ARGB32), "png");
        PreparedImage result = prepare(small, QStringLiteral("a.png"));
        QCOMPARE(result.bytes, small);

        // Large and flat: the re-encoded PNG beats the JPEG and keeps its alpha.
        const QByteArray large =
            encoded(flat(3000, 3000, QColor(0, 0, 255, 80), QImage::Format_ARGB32), "png");
        result = prepare(large, QStringLiteral("a.png"));
        QCOMPARE(result.name, QStringLiteral("a.png"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(result.bytes));
        QCOMPARE(decoded.size(), QSize(1920, 1920));
        QVERIFY(decoded.hasAlphaChannel());

        // Large noise: the JPEG over white wins.
        const QByteArray noisy = encoded(noise(2400, 1200, QImage::Format_ARGB32), "png");
        result = prepare(noisy, QStringLiteral("n.png"));
        QCOMPARE(result.name, QStringLiteral("n.jpg"));
        QVERIFY(decoded.loadFromData(result.bytes));
        QVERIFY(!decoded.hasAlphaChannel());
    }

    void shrinksUntilTheByteLimitFits()
    {
        const QByteArray input = encoded(noise(1920, 1080), "jpeg", 95);
        // The input already fits the 1920 bound, so the limit has to be met by stronger
        // compression or smaller dimensions. The test leaves that choice open but requires the
        // reported size to match the decoded one.
        const qint64 limit = 400'000;
        const PreparedImage result = prepare(input, QStringLiteral("n.jpeg"), limit);
        QVERIFY(result.bytes.size() <= limit);
        QCOMPARE(result.name, QStringLiteral("n.jpg"));
        QCOMPARE(decodedSize(result.bytes), QSize(*result.width, *result.height));
        QVERIFY(*result.width <= 1920);
    }

    void impossibleByteLimitFails()
    {
        const QByteArray input = encoded(noise(600, 600), "jpeg", 95);
        try {
            prepare(input, QStringLiteral("n.jpg"), 200);
            // QFAIL records a failure and leaves the function, so a call that returns normally
            // cannot pass unnoticed.
            QFAIL("expected IMAGE_TOO_LARGE");
        } catch (const ApiException &error) {
            QCOMPARE(error.code(), QStringLiteral("IMAGE_TOO_LARGE"));
            QCOMPARE(error.message(), QStringLiteral("图片处理后仍过大，请换一张图片"));
        }
    }

    void notAPicture()
    {
        const QByteArray junk("definitely not a picture");
        const PreparedImage result = prepare(junk, QStringLiteral("x.jpg"));
        QCOMPARE(result.bytes, junk);
        QCOMPARE(result.name, QStringLiteral("x.jpg"));
        QVERIFY(!result.width && !result.height);
        try {
            // The same bytes that passed through unchanged above must fail now: stripping has to
            // decode the picture, and returning the input could leave its metadata in place.
            prepare(junk, QStringLiteral("x.jpg"), {}, true);
            QFAIL("expected IMAGE_INVALID");
        } catch (const ApiException &error) {
            QCOMPARE(error.code(), QStringLiteral("IMAGE_INVALID"));
            QCOMPARE(error.message(), QStringLiteral("图片无法读取，请重新导出为 JPG、PNG 或 WebP"));
        }
    }

    void truncatedPictureWithStripFailsToDecode()
    {
        // The first 200 bytes still hold the signature and the IHDR chunk, so the dimensions can
        // be read and the failure comes later, from the incomplete pixel data.
        const QByteArray input = encoded(noise(200, 200), "png").left(200);
        try {
            prepare(input, QStringLiteral("x.png"), {}, true);
            QFAIL("expected IMAGE_INVALID");
        } catch (const ApiException &error) {
            QCOMPARE(error.code(), QStringLiteral("IMAGE_INVALID"));
        }
    }

    // A tiny file declaring 50 megapixels is refused from its header on every path.
    void pixelBombIsRefusedBeforeDecoding_data()
    {
        QTest::addColumn<bool>("strip");
        QTest::newRow("plain") << false;
        QTest::newRow("strip") << true;
    }
    void pixelBombIsRefusedBeforeDecoding()
    {
        QFETCH(bool, strip);
        // 10000 x 5000 is 50 million pixels, above the 40 million (4000 万) named in the expected
        // message.
        const QByteArray bomb = pngBomb(10000, 5000);
        QVERIFY(bomb.size() < 200);
        try {
            prepare(bomb, QStringLiteral("bomb.png"), {}, strip);
            QFAIL("expected IMAGE_TOO_LARGE");
        } catch (const ApiException &error) {
            QCOMPARE(error.code(), QStringLiteral("IMAGE_TOO_LARGE"));
            QCOMPARE(error.message(), QStringLiteral("图片超过 4000 万像素，请缩小后再选择"));
        }
    }

    void stripRemovesTextAndAppliesOrientation()
    {
        QImage tagged = flat(40, 20, Qt::green);
        tagged.setText(QStringLiteral("Comment"), QStringLiteral("secret-location"));
        const QByteArray png = encoded(tagged, "png");
        // Proves that the text is readable in the encoded input. Without this, its absence from
        // the result would show nothing.
        QVERIFY(png.contains("secret-location"));
        PreparedImage result = prepare(png, QStringLiteral("t.png"), {}, true);
        QVERIFY(!result.bytes.contains("secret-location"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(result.bytes));
        QVERIFY(decoded.textKeys().isEmpty());

        // Orientation 6: rotated 90 degrees clockwise for display.
        QImage marked = flat(40, 20, Qt::white);
        marked.setText(QStringLiteral("Description"), QStringLiteral("secret-camera"));
        const QByteArray jpeg = withExifOrientation(encoded(marked, "jpeg", 90), 6);
        QBuffer device;
        device.setData(jpeg);
        // Checks that Qt itself reads the spliced block as a rotation, so a malformed block cannot
        // be mistaken for a missing rotation in the result.
        QCOMPARE(QImageReader(&device).transformation(), QImageIOHandler::TransformationRotate90);
        result = prepare(jpeg, QStringLiteral("t.jpg"), {}, true);
        // The stored 40 x 20 pixels come out turned. Once the EXIF block is gone, the rotation has
        // to be in the pixels themselves.
        QCOMPARE(QSize(*result.width, *result.height), QSize(20, 40));
        QVERIFY(!result.bytes.contains("Exif"));
        QVERIFY(!result.bytes.contains("secret-camera"));
    }

    void gifs()
    {
        // Makes sure the handwritten GIF decodes, so the cases below really deal with a readable
        // picture.
        QImage first;
        QVERIFY(first.loadFromData(kTwoFrameGif));
        const PreparedImage kept = prepare(kTwoFrameGif, QStringLiteral("anim.gif"));
        QCOMPARE(kept.bytes, kTwoFrameGif);
        QCOMPARE(kept.name, QStringLiteral("anim.gif"));
        QCOMPARE(kept.width, 1);
        QCOMPARE(kept.height, 1);

        // Without strip the GIF is returned byte for byte, with its frames. With strip it becomes
        // a single still, saved as JPEG and renamed to match.
        const PreparedImage still = prepare(kTwoFrameGif, QStringLiteral("anim.gif"), {}, true);
        QCOMPARE(still.name, QStringLiteral("anim.jpg"));
        QCOMPARE(decodedSize(still.bytes), QSize(1, 1));
    }
};

// The test class is declared in a source file, so the moc output has to be included below it for
// its Q_OBJECT code to be built.
QTEST_MAIN(TestImagePrepare)
#include "tst_image_prepare.moc"
