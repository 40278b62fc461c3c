// Picked pictures: a QR code is read from PNG and JPEG, turned and light on dark; noise, a
// cut-off file and a header declaring too many pixels read as "no code" without decoding.
#include "core/async/thread_pool.h"
#include "support/test_support.h"
#include "ui/qr_code.h"
#include "ui/qr_scan_image.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace velmora;

namespace {

// Not only ASCII: the text comes back as it was written, whatever the script.
const QString kText = QStringLiteral("https://api.qimulinli.cn/qel_voip?post=42&from=栖木邻里");

// Draws the code with a light margin of four modules on every side, which readers need to find it.
// The side is (modules + 8) * module pixels: a code of 21 modules at 8 pixels each gives 232.
QImage qrPicture(const QString &text, int module = 8)
{
    const QrModules m = encodeQr(text);
    const int quiet = 4;
    QImage image((m.size + 2 * quiet) * module, (m.size + 2 * quiet) * module, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the light modules and the margin exist only through
    // this fill.
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y))
                p.fillRect((x + quiet) * module, (y + quiet) * module, module, module, Qt::black);
    return image;
}

// Goes through the real file format in memory, so the loader has to recognise and decode it. JPEG
// at quality 90 also blurs the module edges a little.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A PNG signature and a header chunk declaring the size, nothing else.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The chunk's length counts only what follows its type: 4 bytes of width, 4 of height and 5
    // more make the 13 written below.
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first one.
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), be);
    bytes.append(be, 4);
    bytes.append(ihdr);
    bytes.append(4, '\0');
    return bytes;
}

} // namespace

// Each row passes encoded bytes through loadScanImage() and then decodeQrTexts(), the two steps in
// which a picture can be refused.
class TestQrScanImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsCodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = qrPicture(kText);
        QTest::newRow("png") << encoded(picture, "PNG");
        QTest::newRow("jpeg") << encoded(picture, "JPEG");
        QTest::newRow("turned 90°") << encoded(picture.transformed(QTransform().rotate(90)), "PNG");
        QImage inverted = picture;
        // Inverts only this copy; QImage detaches on writing, so the picture used by the other
        // rows stays dark on light.
        inverted.invertPixels();
        QTest::newRow("light on dark") << encoded(inverted, "PNG");
        // Larger than the long side the loader keeps: read scaled down.
        QTest::newRow("large") << encoded(qrPicture(kText, 120), "JPEG");
    }
    void readsCodes()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<QImage> image = loadScanImage(bytes);
        QVERIFY(image);
        QVERIFY(std::max(image->width(), image->height()) <= kScanImageMaxSide);
        // Exactly one text is expected, so a code reported twice would fail as well.
        QCOMPARE(decodeQrTexts(*image), QStringList{kText});
    }

    void refuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QImage noise(300, 300, QImage::Format_RGB32);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random->generate() | 0xff000000u);
        QTest::newRow("noise") << encoded(noise, "PNG");
        const QByteArray png = encoded(qrPicture(kText), "PNG");
        QTest::newRow("cut off") << png.left(png.size() / 3);
        // 8000 x 6000 are 48 million pixels, declared by a file of a few dozen bytes.
        QTest::newRow("too many pixels") << pngHeader(8000, 6000);
        QTest::newRow("not a picture") << QByteArray("hello");
    }
    void refuses()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<QImage> image = loadScanImage(bytes);
        // Either step may refuse: the loader gives no image, or an image loads and holds no code.
        QVERIFY(!image || decodeQrTexts(*image).isEmpty());
    }

    void filesOffThread()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("code.png"));
        QVERIFY(qrPicture(kText).save(good));
        QCOMPARE(test::runTask(decodeQrFile(good)), QStringList{kText});
        const QString big = dir.filePath(QStringLiteral("big.png"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte above the limit, made by resizing instead of writing that much data. Too large
        // and missing files both give an empty list, not an exception.
        QVERIFY(file.resize(kScanFileMaxBytes + 1));
        file.close();
        QCOMPARE(test::runTask(decodeQrFile(big)), QStringList());
        QCOMPARE(test::runTask(decodeQrFile(dir.filePath(QStringLiteral("none.png")))), QStringList());
    }
};

QTEST_MAIN(TestQrScanImage)
#include "tst_qr_scan_image.moc"
