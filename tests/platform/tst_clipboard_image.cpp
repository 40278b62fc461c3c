/*
 * Checks how the bytes of a picture reach the system clipboard. copyImageBytes() decodes them and
 * sends width, height, raw RGBA pixels and a PNG over the window channel to the runner, which a
 * fake at the other end of the same messenger plays here. The result is true only when the runner
 * answers with the boolean true; refusals give false, and bytes that cannot be decoded throw a
 * FormatException. Small PNG and GIF builders supply pictures that show alpha, animation and the
 * size limit.
 */
#include "core/api/format_exception.h"
#include "platform/clipboard_image.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The runner's end of the window channel: records "setClipboardImage" and answers from a script.
struct ClipboardRunner {
    // Declared before the channel end, which is built with a pointer to it, so it is also
    // destroyed after it.
    ChannelMessenger messenger;
    MethodChannel end{WindowChannel::channelName(), &messenger, ChannelSide::Runner};
    QList<QVariantMap> calls;
    std::function<QVariant()> answer = [] { return QVariant(true); };

    ClipboardRunner()
    {
        // The handler captures this, so the runner must stay where it was constructed and not be
        // copied or moved.
        end.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> { return respond(std::move(call)); });
    }
    QCoro::Task<QVariant> respond(MethodCall call)
    {
        if (call.method != QLatin1StringView("setClipboardImage"))
            throw MissingPluginException(WindowChannel::channelName(), call.method);
        // Recorded before the answer is fetched, so a call whose answer throws is counted too.
        calls.append(call.arguments.toMap());
        co_return answer();
    }
};

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG chunks end with, worked out bit by bit: it starts with all ones and is
// inverted at the end. The cast to uchar keeps bytes above 0x7f from being sign-extended into the
// upper bits.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        // The subtraction turns the lowest bit into a mask: 1 becomes all ones and applies the
        // polynomial, 0 becomes zero and leaves the plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Takes the four-byte type and the data as one array, which must therefore hold at least 4 bytes.
// The length counts the data alone, so the 17 bytes of "IHDR" below give 13, while the checksum
// covers type and data. Both numbers are big-endian.
void appendPngChunk(QByteArray &png, const QByteArray &typed)
{
    char word[4];
    qToBigEndian(quint32(typed.size() - 4), word);
    png.append(word, 4);
    png.append(typed);
    qToBigEndian(crc32Of(typed), word);
    png.append(word, 4);
}

// A PNG that declares its size and holds the start of a pixel stream but no pixels: decoding it
// would fail.
QByteArray headerOnlyPng(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    char sides[8];
    qToBigEndian(width, sides);
    qToBigEndian(height, sides + 4);
    ihdr.append(sides, 8);
    // The length is passed because the literal contains zero bytes, at which a plain C string
    // would end.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, ihdr);
    appendPngChunk(png, QByteArray("IDAT\x78\x9c", 6));
    return png;
}

// Two 1 x 1 frames: red, then blue.
QByteArray twoFrameGif()
{
    return QByteArray::fromHex("47494638396101000100800000"
                               "ff00000000ff"
                               "21f904000a000000"
                               "2c000000000100010000"
                               "02024401" "00"
                               "21f904000a000000"
                               "2c000000000100010000"
                               "02024c01" "00"
                               "3b");
}

} // namespace

class TestClipboardImage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Qt's image reader refuses pictures above its allocation limit,
    // and the largest one here takes 8192 x 8192 x 4 bytes = 256 MiB decoded.
    void initTestCase() { raiseImageAllocationLimit(); }

    void pixelsArriveStraightAndAsPng_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("firstPixel");

        // This format stores colour unmultiplied. The pixel 200, 100, 50 at alpha 128 must arrive
        // as c8 64 32 80; premultiplied, the colour would be about half that.
        QImage translucent(2, 1, QImage::Format_ARGB32);
        translucent.setPixelColor(0, 0, QColor(200, 100, 50, 128));
        translucent.setPixelColor(1, 0, QColor(0, 0, 0, 0));
        QTest::newRow("semi-transparent png keeps straight alpha")
            << pngOf(translucent) << QSize(2, 1) << QByteArray::fromHex("c86432" "80");
        QTest::newRow("animated gif gives its first frame")
            << twoFrameGif() << QSize(1, 1) << QByteArray::fromHex("ff0000ff");
    }
    void pixelsArriveStraightAndAsPng()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QByteArray, firstPixel);
        ClipboardRunner runner;
        QVERIFY(runTask(copyImageBytes(bytes, &runner.messenger)));
        QCOMPARE(runner.calls.size(), 1);
        const QVariantMap call = runner.calls.first();
        QCOMPARE(call.value("width"), QVariant(size.width()));
        QCOMPARE(call.value("height"), QVariant(size.height()));
        const QByteArray rgba = call.value("rgba").toByteArray();
        QCOMPARE(rgba.size(), size.width() * size.height() * 4);
        QCOMPARE(rgba.left(4), firstPixel);
        // The PNG sent beside the raw pixels is decoded again, so both forms are held to the same
        // size and first pixel.
        const QImage png = QImage::fromData(call.value("png").toByteArray(), "PNG");
        QCOMPARE(png.size(), size);
        QCOMPARE(png.pixelColor(0, 0).rgba(),
                 qRgba(uchar(firstPixel[0]), uchar(firstPixel[1]), uchar(firstPixel[2]), uchar(firstPixel[3])));
    }

    void theLimitIsThePixelCountOfTheHeader()
    {
        ClipboardRunner runner;
        // Exactly at the limit: decoded and copied whole.
        QImage square(8192, 8192, QImage::Format_Grayscale8);
        // A single grey compresses to a small file, and one byte per pixel keeps the source at 64
        // MiB. The longer timeout allows for decoding and encoding the full square.
        square.fill(7);
        QVERIFY(runTask(copyImageBytes(pngOf(square), &runner.messenger), 120000));
        QCOMPARE(runner.calls.size(), 1);
        QCOMPARE(runner.calls[0].value("rgba").toByteArray().size(), qsizetype(8192) * 8192 * 4);
        runner.calls.clear();

        // One column more: refused from the header, which holds no pixels to decode anyway.
        QVERIFY(!runTask(copyImageBytes(headerOnlyPng(8193, 8192), &runner.messenger)));
        QVERIFY(runner.calls.isEmpty());
        // The same header within the limit is decoded, and its missing pixels are the caller's error.
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(copyImageBytes(headerOnlyPng(64, 64), &runner.messenger)));
    }

    void refusalsAreFalseAndNotAPictureThrows()
    {
        const QByteArray picture = pngOf(QImage(3, 3, QImage::Format_RGB32));
        ClipboardRunner runner;
        // False, no value, the number 1 and a thrown platform error all count as refusal, so the
        // answer is checked for its type as well as its value.
        const QList<std::function<QVariant()>> answers{
            [] { return QVariant(false); },
            [] { return QVariant(); },
            [] { return QVariant(1); },
            []() -> QVariant { throw PlatformException(QStringLiteral("clipboard"), QStringLiteral("busy")); },
        };
        for (const auto &answer : answers) {
            runner.answer = answer;
            QVERIFY(!runTask(copyImageBytes(picture, &runner.messenger)));
        }
        // Every picture was sent before it was refused, which shows that the false results came
        // from the answers and not from decoding.
        QCOMPARE(runner.calls.size(), answers.size());

        // No runner, or a runner without the handler.
        QVERIFY(!runTask(copyImageBytes(picture, nullptr)));
        // A messenger to which nobody has attached a handler, unlike the null one above; both give
        // false rather than an exception.
        ChannelMessenger empty;
        QVERIFY(!runTask(copyImageBytes(picture, &empty)));
        QVERIFY(!runTask(copyImageToClipboard({}, QByteArray(4, 'x'), 1, 1, &empty)));

        // Unreadable or empty bytes are the caller's mistake and throw, even though this runner
        // would refuse the call anyway.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 runTask(copyImageBytes(QByteArray("not a picture"), &runner.messenger)));
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(copyImageBytes(QByteArray(), &runner.messenger)));
    }
};

QTEST_MAIN(TestClipboardImage)
#include "tst_clipboard_image.moc"
