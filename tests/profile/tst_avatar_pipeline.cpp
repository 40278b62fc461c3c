// The avatar's picture pipeline: what a picked file becomes (size, orientation, limits), what
// a chosen square renders to, and where gestures may move the square.
#include "data/avatar_picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

using namespace velmora;

namespace {

// The quality matters to JPEG, where it sets the loss; PNG keeps every pixel whatever its value.
QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setQuality(quality);
    writer.write(image);
    return out.data();
}

QImage filled(int w, int h, QColor color = QColor(40, 120, 200))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A JPEG whose APP1 segment holds only the EXIF orientation (and a comment, so that nothing
// of the file's own metadata may show up in a rendered avatar).
QByteArray jpegWithOrientation(int w, int h, quint16 orientation)
{
    QImage image = filled(w, h);
    // The left half red: after a quarter turn it is the top half.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    QByteArray jpeg = encoded(image, "jpeg");
    // The length is given because the literal holds zero bytes; without it the array would end
    // after the four letters.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray::fromHex("49492a0008000000" "0100" "120103000100000000000000" "00000000");
    // Index 24 skips the 6-byte prefix, the 8-byte TIFF header, the 2-byte entry count and the 8
    // bytes of tag, type and count before the value. The low byte comes first in this byte order,
    // and one byte is enough for the orientations 1 to 8.
    exif[6 + 8 + 2 + 8] = char(orientation & 0xff);
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // A segment's length counts its own two bytes but not the marker. The EXIF part is 32 bytes
    // here, so 34 is written, high byte first.
    const int length = int(exif.size()) + 2;
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += exif;
    const QByteArray comment = QByteArray::fromHex("fffe000b") + QByteArray("GPS 31,121");
    // Position 2 is just behind the start marker, so the added segments come before those the
    // encoder wrote.
    jpeg.insert(2, app1 + comment);
    return jpeg;
}

// The checksum PNG uses, worked out bit by bit without a table. It is slow but only ever sees a
// short header here.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        // Without the cast a char above 127 could be sign-extended where char is signed, and would
        // flip the upper 24 bits as well.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// Only a PNG header that declares the size; no pixels follow.
QByteArray pngHeader(quint32 w, quint32 h)
{
    // The chunk's checksum covers its type and data but not its length, so the type is kept
    // together with the data. Numbers go in high byte first: 20000 becomes 00 00 4e 20.
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h})
        for (int shift : {24, 16, 8, 0})
            ihdr += char((v >> shift) & 0xff);
    ihdr += QByteArray::fromHex("0806000000");
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
    const quint32 crc = crc32Of(ihdr);
    for (int shift : {24, 16, 8, 0})
        png += char((crc >> shift) & 0xff);
    return png;
}

// An empty result means the picture was accepted. Any other exception type passes through and
// fails the test.
QString reasonOf(const QByteArray &bytes)
{
    try {
        (void)decodeAvatarSource(bytes);
    } catch (const AvatarRejected &rejected) {
        return rejected.reason;
    }
    return QString();
}

QImage jpegOf(const QString &base64)
{
    QImage image;
    // Naming the format makes anything but a JPEG fail to load. The image then stays null, and its
    // size of 0 x 0 fails the callers' comparisons.
    image.loadFromData(QByteArray::fromBase64(base64.toLatin1()), "JPEG");
    return image;
}

AvatarSource sourceOf(const QImage &image)
{
    // Goes through PNG so that pixels and transparency reach the decoder unchanged. The decoder's
    // size limit still applies, so a side above 1280 would be shrunk.
    return decodeAvatarSource(encoded(image, "png"));
}

} // namespace

class TestAvatarPipeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pickedPictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("reason");
        // The longer side is brought down to 1280 and the other follows: 3000 x 1280 / 4000 = 960.
        // In the next row the height is the longer side, so 600 x 1280 / 2000 = 384.
        QTest::newRow("photo averaged to 1280") << encoded(filled(4000, 3000), "jpeg") << 1280 << 960 << QString();
        QTest::newRow("tall one by its height") << encoded(filled(600, 2000), "png") << 384 << 1280 << QString();
        QTest::newRow("small kept") << encoded(filled(16, 16), "png") << 16 << 16 << QString();
        // Sixteen is the smallest side accepted, as the row above shows; the long side of 400 does
        // not make up for a short side of 15.
        QTest::newRow("shorter side under 16") << encoded(filled(15, 400), "png") << 0 << 0 << QStringLiteral("small");
        QTest::newRow("orientation 6 upright") << jpegWithOrientation(400, 300, 6) << 300 << 400 << QString();
        // Shrinking and turning have to agree: 4000 x 3000 becomes 1280 x 960, and the quarter
        // turn swaps that to 960 x 1280.
        QTest::newRow("orientation 6, decoded scaled") << jpegWithOrientation(4000, 3000, 6) << 960 << 1280 << QString();
        QTest::newRow("not a picture") << QByteArray("hello, not a picture at all") << 0 << 0
                                       << QStringLiteral("unreadable");
        QTest::newRow("empty") << QByteArray() << 0 << 0 << QStringLiteral("unreadable");
        // The declared size alone must be enough to refuse it, since the header is followed by no
        // pixels.
        QTest::newRow("declares 20000 x 20000") << pngHeader(20000, 20000) << 0 << 0 << QStringLiteral("unreadable");
        QTest::newRow("over 64 MiB, unread") << QByteArray(avatar::kMaxFileBytes + 1, '\0') << 0 << 0
                                             << QStringLiteral("unreadable");
    }
    void pickedPictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, reason);
        if (!reason.isEmpty()) {
            // The rejected rows carry 0 for width and height, which are not looked at.
            QCOMPARE(reasonOf(bytes), reason);
            return;
        }
        const AvatarSource source = decodeAvatarSource(bytes);
        QCOMPARE(source.width, width);
        QCOMPARE(source.height, height);
        // Four bytes per pixel with no padding between rows; the image built in
        // orientationTurnsThePicture() depends on this layout.
        QCOMPARE(source.pixels.size(), qsizetype(width) * height * 4);
    }

    void orientationTurnsThePicture()
    {
        // The red left half of the file is the top half once upright (orientation 6 is a
        // quarter turn clockwise).
        const AvatarSource source = decodeAvatarSource(jpegWithOrientation(400, 300, 6));
        // The image only points into source.pixels, so source has to outlive it.
        const QImage image(reinterpret_cast<const uchar *>(source.pixels.constData()), source.width, source.height,
                           source.width * 4, QImage::Format_RGBA8888);
        // The turned picture is 300 x 400, so these points lie near the top and the bottom of the
        // middle column. The untouched half has a red value of 40; the wide limits leave room for
        // JPEG loss.
        QVERIFY(image.pixelColor(150, 20).red() > 200);
        QVERIFY(image.pixelColor(150, 380).red() < 100);
    }

    void startSquare()
    {
        const AvatarSource source = decodeAvatarSource(encoded(filled(4000, 3000), "jpeg"));
        // The largest square that fits, centred: (1280 - 960) / 2 = 160 from the left. For the
        // upright 300 x 500 it is (500 - 300) / 2 = 100 from the top.
        QCOMPARE(startCrop(source.width, source.height), QRectF(160, 0, 960, 960));
        QCOMPARE(startCrop(300, 500), QRectF(0, 100, 300, 300));
    }

    void rendered_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("expected");
        // A square of up to 256 keeps its size and is never enlarged, while a bigger one is scaled
        // down to 256. The last row asks for 2000 pixels from a 1280 x 960 picture, so the square
        // must first be cut back to what exists.
        QTest::newRow("200 as it is") << 200 << 200;
        QTest::newRow("256 as it is") << 256 << 256;
        QTest::newRow("900 scaled") << 900 << 256;
        QTest::newRow("rounded, clamped to the picture") << 2000 << 256;
    }
    void rendered()
    {
        QFETCH(int, side);
        QFETCH(int, expected);
        const AvatarSource source = sourceOf(filled(1280, 960));
        // The fractional corner makes the renderer round to whole pixels, and the result must
        // still be exactly square.
        const QImage jpeg = jpegOf(renderAvatarNow(source, QRectF(100.4, 20.6, side, side)));
        QCOMPARE(jpeg.size(), QSize(expected, expected));
    }

    void renderedOverWhiteWithoutMetadata()
    {
        // JPEG has no transparency, so clear pixels must be laid over white before encoding. The
        // limit of 250 instead of 255 allows for JPEG loss.
        QImage clear(100, 100, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QImage white = jpegOf(renderAvatarNow(sourceOf(clear), QRectF(0, 0, 100, 100)));
        QVERIFY(qGray(white.pixel(50, 50)) >= 250);

        // Nothing of the picked file's EXIF or comment reaches the upload.
        const QString base64 = renderAvatarNow(decodeAvatarSource(jpegWithOrientation(400, 300, 6)), QRectF(0, 0, 300, 300));
        const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QVERIFY(!bytes.contains("Exif"));
        QVERIFY(!bytes.contains("GPS"));
        QVERIFY(!bytes.contains(QByteArray::fromHex("ffe1")));
        QCOMPARE(QString::fromLatin1(bytes.toBase64()), base64); // standard base64 with padding
    }

    void scalingAverages()
    {
        // A one-pixel checkerboard shrunk four times comes out flat grey, not striped.
        QImage board(1280, 1280, QImage::Format_RGB32);
        // Shrinking 1024 to 256 makes each result pixel the mean of a 4 x 4 block, 8 white and 8
        // black, about 128. Taking every fourth pixel instead would always hit the same colour and
        // give plain black or white.
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QImage grey = jpegOf(renderAvatarNow(sourceOf(board), QRectF(0, 0, 1024, 1024)));
        QCOMPARE(grey.size(), QSize(256, 256));
        for (const QPoint p : {QPoint(10, 10), QPoint(128, 129), QPoint(250, 3)})
            QVERIFY2(qAbs(qGray(grey.pixel(p)) - 128) < 20, qPrintable(QString::number(qGray(grey.pixel(p)))));
    }

    void zoomLimits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("smallest");
        // The rows fit one rule: a fifth of the shorter side, but at least 64, and no more than
        // the side itself. So 300 gives 64 rather than 60, and 16 can only be shown whole.
        QTest::newRow("16 square: only whole") << 16 << 16 << 16.0;
        QTest::newRow("300 square: down to 64") << 300 << 300 << 64.0;
        QTest::newRow("1280 square: a fifth") << 1280 << 1280 << 256.0;
        QTest::newRow("photo: a fifth of its height") << 1280 << 960 << 192.0;
    }
    void zoomLimits()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, smallest);
        const QRectF frame = cropFrame(QSizeF(800, 600));
        // A centred square with a margin on the shorter side: 600 - 2 x 40 = 520, placed at (800 -
        // 520) / 2 = 140. The smaller view keeps a margin of 24, which leaves 252.
        QCOMPARE(frame, QRectF(140, 40, 520, 520));
        QCOMPARE(cropFrame(QSizeF(400, 300)), QRectF(74, 24, 252, 252));
        const QRectF start = startCrop(width, height);
        const QPointF centre = frame.center();
        // A factor above 1 zooms in and so makes the source square smaller; 1000 is far beyond the
        // limit and must stop exactly at it. The equal points mean no drag.
        QCOMPARE(transformCrop(start, centre, centre, 1000, frame, width, height).width(), smallest);
        // Zooming out never makes the square larger than the shorter side.
        QCOMPARE(transformCrop(start, centre, centre, 0.001, frame, width, height).width(),
                 double(std::min(width, height)));
        QCOMPARE(cropLimits(width, height).smallest, smallest);
    }

    void dragFollowsTheFingerAndStopsAtTheEdge()
    {
        const QRectF frame = cropFrame(QSizeF(800, 600)); // side 520
        const QRectF start(160, 0, 960, 960);
        // Dragging 52 screen pixels right shows 96 source pixels more of the left.
        const QRectF moved = transformCrop(start, QPointF(400, 300), QPointF(452, 300), 1, frame, 1280, 960);
        QVERIFY(qAbs(moved.left() - 64) < 1e-9 && moved.top() == 0 && moved.width() == 960);
        // Past the edge: it stops there.
        QCOMPARE(transformCrop(start, QPointF(400, 300), QPointF(2000, 300), 1, frame, 1280, 960),
                 QRectF(0, 0, 960, 960));
        // Zooming about a point keeps that source point under it.
        const QRectF zoomed = transformCrop(start, QPointF(300, 200), QPointF(300, 200), 2, frame, 1280, 960);
        // Turns the screen point back into a source point: subtract where the picture's origin
        // lies on screen, then divide by the scale. Here that gives about (455.4, 295.4), and the
        // same must come out with the zoomed square's own scale, 520 / 480.
        const QPointF before = (QPointF(300, 200) - (frame.topLeft() - start.topLeft() * (520.0 / 960))) / (520.0 / 960);
        const double k = 520.0 / zoomed.width();
        const QPointF after = (QPointF(300, 200) - (frame.topLeft() - zoomed.topLeft() * k)) / k;
        QVERIFY(qAbs(before.x() - after.x()) < 1e-6 && qAbs(before.y() - after.y()) < 1e-6);
    }

    void randomGesturesKeepTheSquareInside()
    {
        // A fixed seed gives the same gestures on every run, so a failure can be repeated.
        QRandomGenerator random(59);
        const QSize sizes[] = {{1280, 960}, {16, 16}, {300, 300}, {17, 1280}, {1280, 1280}};
        for (const QSize size : sizes) {
            const QRectF frame = cropFrame(QSizeF(random.bounded(100, 1600), random.bounded(100, 1000)));
            const CropLimits limits = cropLimits(size.width(), size.height());
            // Each gesture starts from the previous result, so a small drift over the 2000 steps
            // would add up and be caught.
            QRectF crop = startCrop(size.width(), size.height());
            for (int i = 0; i < 2000; ++i) {
                const auto between = [&random](double low, double high) { return low + random.bounded(high - low); };
                const QPointF p0(between(-500, 2000), between(-500, 2000));
                const QPointF p1(between(-500, 2000), between(-500, 2000));
                // The exponent is drawn evenly from -3 to 3, giving factors from about 0.05 to 20
                // with zooming in and out equally likely.
                const double z = std::exp(between(-3, 3));
                crop = transformCrop(crop, p0, p1, z, frame, size.width(), size.height());
                QVERIFY(crop.width() >= limits.smallest - 1e-9 && crop.width() <= limits.largest + 1e-9);
                QCOMPARE(crop.width(), crop.height());
                // No tolerance here, unlike the far edges: a square pushed against the left or top
                // must land on zero or above.
                QVERIFY(crop.left() >= 0 && crop.top() >= 0);
                QVERIFY(crop.right() <= size.width() + 1e-9 && crop.bottom() <= size.height() + 1e-9);
            }
        }
    }
};

QTEST_MAIN(TestAvatarPipeline)
#include "tst_avatar_pipeline.moc"
