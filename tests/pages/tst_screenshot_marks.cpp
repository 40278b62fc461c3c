// The screenshot marks as they come out of the export: an 800 x 600 checker capture shown in
// a 400 x 300 view (two image pixels a view unit), one mark of each kind, the PNG written to
// screenshots/screenshot-marks/ and read back.
#include "pages/screenshot_page/shot_marks.h"
#include "support/screenshots.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace velmora::screenshot;

namespace {

const QColor kRed(0xFFF5222D);
const QColor kBlue(0xFF1677FF);
const QColor kGreen(0xFF52C41A);
const QColor kYellow(0xFFFADB14);
const QSizeF kPage(400, 300);

// Squares of 7 pixels in two greys, so that a mosaic cell averages several of them.
QImage checker()
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((x / 7 + y / 7) % 2) ? qRgb(200, 200, 200) : qRgb(60, 60, 60);
    }
    return image;
}

bool near(QRgb a, const QColor &b, int tolerance = 2)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The bounding box of the pixels of one colour, empty when there is none.
QRect pixelsOf(const QImage &image, const QColor &color)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), color))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestScreenshotMarks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every kind of mark in one export, each where it was drawn, scaled by the view's scale.
    void marksRenderedToPng()
    {
        const QImage capture = checker();
        const QImage mosaic = makeMosaic(capture, 2);
        QCOMPARE(mosaic.size(), QSize(40, 30));
        const std::vector<ShotMark> marks{
            BoxMark{false, QRectF(50, 50, 100, 70), kRed, 4},
            // 4 wide at stroke width 6: shrunk to nothing.
            BoxMark{false, QRectF(200, 40, 4, 40), kGreen, 6},
            BoxMark{true, QRectF(250, 30, 100, 60), kYellow, 2},
            PenMark{{QPointF(300, 150)}, kBlue, 6},
            MosaicMark{{QPointF(200, 200), QPointF(260, 200)}, 32},
            TextMark{QPointF(40, 200), QStringLiteral("截图 Hi"), kBlue, 22},
        };
        const ExportedShot shot = exportShot(capture, kPage, QRectF(0, 0, 400, 300), marks, &mosaic);
        QCOMPARE(shot.width, 800);
        QCOMPARE(shot.height, 600);
        const QString path = velmora::test::saveScreenshot(QImage::fromData(shot.png, "PNG"),
                                                           QStringLiteral("screenshot-marks"), QStringLiteral("marks"));
        QImage png;
        QVERIFY(png.load(path, "PNG"));
        QCOMPARE(png.size(), QSize(800, 600));

        // The rectangle's stroke stays inside the dragged rectangle (100..300 x 100..240).
        const QRect red = pixelsOf(png, kRed);
        QVERIFY(!red.isEmpty());
        QVERIFY2(QRect(100, 100, 200, 140).contains(red), qPrintable(QStringLiteral("red at %1,%2 %3x%4")
                                                                         .arg(red.x()).arg(red.y())
                                                                         .arg(red.width()).arg(red.height())));
        QVERIFY(near(png.pixel(104, 170), kRed));
        QVERIFY(pixelsOf(png, kGreen).isEmpty());
        QVERIFY(QRect(500, 60, 200, 120).contains(pixelsOf(png, kYellow)));

        // A one-point pen stroke is a round dot of its width (12 image pixels).
        QVERIFY(near(png.pixel(600, 300), kBlue));
        QVERIFY(near(png.pixel(604, 300), kBlue));
        QVERIFY(!near(png.pixel(600, 310), kBlue));
        QVERIFY(!near(png.pixel(609, 309), kBlue));

        // Mosaic cells of 20 image pixels (device pixel ratio 2), each one colour (the scaler's
        // fixed point may move a cell's edge by a pixel).
        for (int cy = 380; cy < 420; cy += 20) {
            for (int cx = 380; cx < 540; cx += 20) {
                const QRgb first = png.pixel(cx + 1, cy + 1);
                for (int y = cy + 1; y < cy + 19; ++y) {
                    for (int x = cx + 1; x < cx + 19; ++x) {
                        if (png.pixel(x, y) != first)
                            QFAIL(qPrintable(QStringLiteral("cell %1,%2 has two colours").arg(cx).arg(cy)));
                    }
                }
            }
        }
        // A cell is the average of its checker squares, neither of the two greys.
        QVERIFY(qGray(png.pixel(390, 390)) > 70 && qGray(png.pixel(390, 390)) < 190);

        // The text in its colour, right of and below its anchor.
        const QRect text = pixelsOf(png.copy(0, 380, 400, 100), kBlue);
        QVERIFY(!text.isEmpty());
        QVERIFY(text.left() >= 80);

        // The RGBA bytes are the PNG's pixels.
        QCOMPARE(shot.rgba.size(), qsizetype(800) * 600 * 4);
        const QImage rgba = png.convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes()), shot.rgba);
    }

    void exportCropsToWholePixels_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("halves away") << QRectF(10.25, 10.75, 100.5, 50) << QSize(201, 100) << QPoint(21, 22);
        QTest::newRow("0.2 wide") << QRectF(100, 100, 0.2, 10) << QSize(1, 20) << QPoint(200, 200);
        QTest::newRow("whole") << QRectF(0, 0, 400, 300) << QSize(800, 600) << QPoint(0, 0);
    }
    void exportCropsToWholePixels()
    {
        QFETCH(QRectF, selection);
        QFETCH(QSize, size);
        QFETCH(QPoint, origin);
        QCOMPARE(cropRect(selection, 2).topLeft(), origin);
        const QImage capture = checker();
        const ExportedShot shot = exportShot(capture, kPage, selection, {}, nullptr);
        QCOMPARE(QSize(shot.width, shot.height), size);
        const QImage png = QImage::fromData(shot.png, "PNG");
        QCOMPARE(png.size(), size);
        // The capture itself, pixel for pixel, from the rounded corner on.
        if (size.width() > 1)
            QCOMPARE(png.pixel(0, 0), capture.pixel(origin));
    }

    // Bytes made ahead hold whatever they held: the export covers all of them, leaves a
    // shared or short buffer alone, and comes out as from fresh bytes.
    void exportIntoBytesMadeAhead()
    {
        const QImage capture = checker();
        const std::vector<ShotMark> marks{BoxMark{false, QRectF(60, 60, 80, 50), kRed, 4},
                                          PenMark{{QPointF(100, 100), QPointF(180, 140)}, kBlue, 6}};
        // The whole page, a part of it, and a page whose height the capture does not fill.
        const std::pair<QSizeF, QRectF> cases[] = {{kPage, QRectF(QPointF(0, 0), kPage)},
                                                   {kPage, QRectF(10.5, 20.25, 200, 150)},
                                                   {QSizeF(400, 320), QRectF(0, 250, 400, 70)}};
        for (const auto &[page, selection] : cases) {
            const ExportedShot fresh = exportShot(capture, page, selection, marks, nullptr);
            QVERIFY(!fresh.png.isEmpty());
            QByteArray garbage(qsizetype(800) * 640 * 4 + 64, char(0xAB));
            const ExportedShot reused = exportShot(capture, page, selection, marks, nullptr, std::move(garbage));
            QCOMPARE(reused.rgba, fresh.rgba);
            QCOMPARE(reused.png, fresh.png);
        }
        QByteArray kept(qsizetype(800) * 600 * 4, char(0x5C));
        const QByteArray other = kept;
        const ExportedShot shared = exportShot(capture, kPage, QRectF(QPointF(0, 0), kPage), marks, nullptr, kept);
        QVERIFY(other == QByteArray(qsizetype(800) * 600 * 4, char(0x5C)));
        QCOMPARE(shared.rgba, exportShot(capture, kPage, QRectF(QPointF(0, 0), kPage), marks, nullptr).rgba);
        const ExportedShot shortBuffer =
            exportShot(capture, kPage, QRectF(QPointF(0, 0), kPage), marks, nullptr, QByteArray(16, char(0x5C)));
        QCOMPARE(shortBuffer.rgba.size(), qsizetype(800) * 600 * 4);
    }

    void mosaicCellsFollowThePixelRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QSize>("size");
        QTest::newRow("2") << 2.0 << 20 << QSize(40, 30);
        QTest::newRow("1.5") << 1.5 << 15 << QSize(54, 40);
        QTest::newRow("1") << 1.0 << 10 << QSize(80, 60);
        QTest::newRow("0.3") << 0.3 << 4 << QSize(200, 150);
    }
    void mosaicCellsFollowThePixelRatio()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, cell);
        QFETCH(QSize, size);
        QCOMPARE(mosaicCell(ratio), cell);
        QCOMPARE(makeMosaic(checker(), ratio).size(), size);
    }

    // A mosaic stroke shows nothing until its copy exists.
    void mosaicWithoutItsCopyDrawsNothing()
    {
        const QImage capture = checker();
        const ExportedShot shot = exportShot(capture, kPage, QRectF(0, 0, 400, 300),
                                             {MosaicMark{{QPointF(100, 100)}, 32}}, nullptr);
        const QImage png = QImage::fromData(shot.png, "PNG");
        QCOMPARE(png.pixel(200, 200), capture.pixel(200, 200));
    }

    // The head is min(length, max(4.5 x width, 14)) long: a short arrow is all head.
    void arrowHeads()
    {
        QImage small = blank(60, 40);
        {
            QPainter p(&small);
            paintArrow(p, QPointF(20, 20), QPointF(30, 20), Qt::black, 2);
        }
        // Wings of 0.45 x 10 at the start itself: a triangle, no shaft.
        QVERIFY(qGray(small.pixel(21, 23)) < 128);
        QVERIFY(qGray(small.pixel(21, 17)) < 128);
        QVERIFY(qGray(small.pixel(32, 20)) > 200);

        QImage long_ = blank(100, 100);
        {
            QPainter p(&long_);
            paintArrow(p, QPointF(10, 50), QPointF(70, 50), Qt::black, 6);
        }
        // The base lies 27 before the end (x = 43): just after it the wings are about 11 wide,
        // just before it only the shaft of about 4.
        QVERIFY(qGray(long_.pixel(45, 58)) < 128);
        QVERIFY(qGray(long_.pixel(41, 58)) > 200);
        QVERIFY(qGray(long_.pixel(41, 51)) < 128);

        QImage none = blank(20, 20);
        {
            QPainter p(&none);
            paintArrow(p, QPointF(10, 10), QPointF(10.5, 10), Qt::black, 6);
        }
        QCOMPARE(none.pixel(10, 10), qRgb(255, 255, 255));
    }

    void pathsAndHandles()
    {
        const QPainterPath dot = pathThrough({QPointF(5, 5)});
        QCOMPARE(dot.elementCount(), 2);
        QCOMPARE(QPointF(dot.elementAt(1)), QPointF(5.01, 5));
        QVERIFY(pathThrough({}).isEmpty());
        const auto points = handlePoints(QRectF(10, 20, 100, 50));
        const std::array<QPointF, 8> expected{QPointF(10, 20),  QPointF(60, 20), QPointF(110, 20), QPointF(110, 45),
                                              QPointF(110, 70), QPointF(60, 70), QPointF(10, 70),  QPointF(10, 45)};
        QCOMPARE(points, expected);
    }

    // The live view: marks only inside the frame, the page dimmed outside it, handles in the accent.
    void liveViewClipsAndDims()
    {
        const QImage capture = blank(200, 100);
        const std::vector<ShotMark> marks{PenMark{{QPointF(10, 50), QPointF(190, 50)}, kBlue, 6}};
        QImage view(200, 100, QImage::Format_ARGB32_Premultiplied);
        view.fill(Qt::black);
        {
            QPainter p(&view);
            ShotView live;
            live.image = &capture;
            live.rect = QRectF(50, 20, 100, 60);
            live.marks = &marks;
            live.handles = true;
            live.accent = kGreen;
            paintShot(p, live, QSizeF(200, 100));
        }
        QVERIFY(near(view.pixel(100, 50), kBlue));
        QVERIFY(near(view.pixel(20, 50), QColor(127, 127, 127)));
        QVERIFY(near(view.pixel(100, 30), Qt::white));
        QVERIFY(near(view.pixel(50, 20), kGreen));
        QVERIFY(near(view.pixel(100, 20), kGreen));
    }

    // The live view paints only what a step changed: drawn step by step that way, every kind
    // of stroke and a moved frame come out as one paint of the end state does.
    void partialRepaintsEqualAFullPaint()
    {
        // As the canvas keeps them: the capture at the view's size, and a dimmed copy of it.
        const QImage capture = checker().scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage dimmed = dimmedCopy(capture);
        const QImage mosaic = makeMosaic(checker(), 2);
        const auto paint = [&](QImage &view, const ShotView &base, const QRectF &area) {
            QPainter p(&view);
            if (!area.isEmpty())
                p.setClipRect(area.toAlignedRect().adjusted(-1, -1, 1, 1));
            paintShot(p, base, kPage);
        };
        const std::vector<ShotMark> earlier{BoxMark{false, QRectF(60, 60, 80, 50), kRed, 4}};
        for (const ShotTool tool : {ShotTool::Pen, ShotTool::Mosaic, ShotTool::Arrow, ShotTool::Ellipse}) {
            QImage stepped = blank(400, 300);
            ShotView view{&capture, &dimmed, &mosaic, QRectF(20, 20, 360, 260), &earlier, nullptr, true, kGreen};
            paint(stepped, view, QRectF());
            ShotMark drawing = startMark(tool, QPointF(100, 100), kBlue, 2);
            view.drawing = &drawing;
            const bool stroke = tool == ShotTool::Pen || tool == ShotTool::Mosaic;
            for (int i = 1; i <= 12; ++i) {
                const QRectF before = markArea(drawing);
                extendMark(drawing, QPointF(100, 100), QPointF(100 + i * 17, 100 + (i % 3) * 31 + i * 4));
                paint(stepped, view, stroke ? markArea(drawing, true) : before | markArea(drawing));
            }
            QImage whole = blank(400, 300);
            paint(whole, view, QRectF());
            QVERIFY2(stepped == whole, qPrintable(QStringLiteral("tool %1").arg(int(tool))));
        }
        // The frame moved and resized step by step.
        QImage stepped = blank(400, 300);
        ShotView view{&capture, &dimmed, &mosaic, QRectF(40, 30, 200, 150), &earlier, nullptr, true, kGreen};
        paint(stepped, view, QRectF());
        for (int i = 1; i <= 10; ++i) {
            const QRectF before = *view.rect;
            view.rect = QRectF(40 + i * 7.5, 30 + i * 3, 200 + i * 2.25, 150 - i);
            paint(stepped, view, frameArea(before) | frameArea(*view.rect));
        }
        QImage whole = blank(400, 300);
        paint(whole, view, QRectF());
        QVERIFY(stepped == whole);
        // Without marks only what one frame holds and the frames' rings are painted again:
        // moved, grown, shrunk past its corner, at fractional units.
        const std::vector<ShotMark> none;
        ShotView bare{&capture, &dimmed, &mosaic, QRectF(40, 30, 200, 150), &none, nullptr, true, kGreen};
        QImage moved = blank(400, 300);
        paint(moved, bare, QRectF());
        const QRectF steps[] = {QRectF(47.5, 33, 200, 150), QRectF(47.5, 33, 260.25, 190.5), QRectF(300, 200, 12.5, 3),
                                QRectF(100, 60, 2, 90), QRectF(0, 0, 400, 300), QRectF(55.3, 41.7, 120.4, 99.9)};
        for (const QRectF &next : steps) {
            const QRectF before = *bare.rect;
            bare.rect = next;
            for (const QRectF &area : frameChange(before, next))
                paint(moved, bare, area);
            QImage full = blank(400, 300);
            paint(full, bare, QRectF());
            QVERIFY2(moved == full, qPrintable(QStringLiteral("to %1,%2 %3x%4").arg(next.x()).arg(next.y()).arg(next.width()).arg(next.height())));
        }
    }

    void textToolIsNotDrawn()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, startMark(ShotTool::Text, QPointF(), kRed, 1));
        ShotMark pen = startMark(ShotTool::Pen, QPointF(1, 1), kRed, 2);
        QCOMPARE(std::get<PenMark>(pen).width, 6.0);
        QCOMPARE(std::get<MosaicMark>(startMark(ShotTool::Mosaic, QPointF(), kRed, 0)).size, 12.0);
    }
};

QTEST_MAIN(TestScreenshotMarks)
#include "tst_screenshot_marks.moc"
