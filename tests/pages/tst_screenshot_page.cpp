// The screenshot editor's pointer, keys and text box, driven with synthetic events over an
// 800 x 600 capture shown at 400 x 300.
#include "pages/screenshot_page/screenshot_page_state.h"
#include "pages/screenshot_page/screenshot_rules.h"
#include "support/test_support.h"
#include "ui/screenshots.h"
#include "ui/support/scripted_ui.h"

#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::screenshot;
using Tool = ShotTool;

namespace {

// Squares of 5 pixels in greys 20 and 230, far enough apart that an averaged mosaic cell cannot be
// mistaken for either of them.
QImage capture()
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        // The format holds 32 bits a pixel, so a row can be written as QRgb; qRgb() sets full
        // alpha, which leaves premultiplied values equal to plain ones.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((x / 5 + y / 5) % 2) ? qRgb(230, 230, 230) : qRgb(20, 20, 20);
    }
    return image;
}

// One window at (200, 100) 400 x 300 in image pixels: (100, 50) 200 x 150 in the view.
const QRectF kWindowView(100, 50, 200, 150);

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so every
// case starts with a new page and nothing selected. The helpers stand outside the slots section,
// or they would run as tests themselves.
class TestScreenshotPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ScreenshotSession> session;
    // Built from a reference to the container and handed a raw pointer to the session, so it is
    // declared last and goes first.
    std::unique_ptr<ScreenshotPageState> page;
    // The clock handed to down() and up(), in milliseconds. init() does not set it back; it just
    // keeps growing from test to test.
    qint64 now = 1000;

    // Press and release at one point and one time, with no move between. The step of 1000
    // afterwards keeps two calls in a row outside the 300 ms of a double click.
    void click(QPointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        page->down(p, button, now);
        page->up(p, now);
        now += 1000;
    }
    // Goes through the midpoint, so the page sees a move on the way as well as the one at the end
    // point.
    void drag(QPointF from, QPointF to)
    {
        page->down(from, Qt::LeftButton, now);
        page->move((from + to) / 2);
        page->move(to);
        page->up(to, now);
        now += 1000;
    }
    void selectWindow() { click(QPointF(150, 100)); }
    // A fresh page in the middle of a test. cleanup() has to come first: init() replaces the
    // container before the page, and the old page would outlive the container it refers to. A
    // signal spy made earlier stays with the old page, so a new one is needed.
    void restart()
    {
        cleanup();
        init();
    }

private Q_SLOTS:
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        // Overridden before the page is built on the container, so that the page finds the
        // scripted prompts from the start.
        container->overrideWithValue(promptsProvider,
                                     std::shared_ptr<Prompts>(std::make_shared<test::ScriptedPrompts>()));
        // The window is given in image pixels and the point (300, 200) lies inside it, which is
        // what lets a hover exist before the first mouse event.
        session = std::make_unique<ScreenshotSession>(capture(), QList<QRectF>{QRectF(200, 100, 400, 300)},
                                                      QPointF(300, 200));
        page = std::make_unique<ScreenshotPageState>(*container);
        page->setSession(session.get());
        // Gives the scale: 800 image pixels over 400 units is 2, so the window's 200, 100, 400 x
        // 300 becomes 100, 50, 200 x 150.
        page->setViewSize(QSizeF(400, 300));
    }
    void cleanup()
    {
        page.reset();
        session.reset();
        container->dispose();
        container.reset();
    }

    // The window under the mouse is framed at once; a click selects it, or nothing where no
    // window is; a drag too thin to be a region selects the window under its press.
    void clicksAndDragsSelect()
    {
        // No event has been sent yet.
        QVERIFY(page->hasHover());
        QCOMPARE(page->hoverRect(), kWindowView);
        click(QPointF(20, 20));
        QVERIFY(!page->hasSelection());
        click(QPointF(150, 100));
        QCOMPARE(page->selectionRect(), kWindowView);

        restart();
        // 3 wide and 10 high: one thin side is enough for the drag to count as a click on the
        // window.
        drag(QPointF(150, 100), QPointF(153, 110));
        QCOMPARE(page->selectionRect(), kWindowView);
        restart();
        // Dragged up and to the left; the corners are put in order, giving 10..60 x 10..40.
        drag(QPointF(60, 40), QPointF(10, 10));
        QCOMPARE(page->selectionRect(), QRectF(10, 10, 50, 30));
        // Dragged against the page's edge, the region stays wholly inside it.
        drag(QPointF(30, 20), QPointF(-100, 500));
        // The press lay inside the region, so the drag moves it by (-130, 480). That would put its
        // corner at (-120, 490); x stops at 0 and y at 300 - 30 = 270, the size unchanged.
        QCOMPARE(page->selectionRect(), QRectF(0, 270, 50, 30));
    }

    // The top-left handle dragged past the bottom-right corner gives a normal rectangle.
    void resizeFlips()
    {
        selectWindow();
        // Handle 0 is the top-left one, at (100, 50). The point is 4 and 3 units off, a distance
        // of 5, and still hits it.
        QCOMPARE(page->handleAt(QPointF(104, 53)), 0);
        QCOMPARE(page->cursorAt(QPointF(104, 53)), Qt::SizeFDiagCursor);
        // The middle of the bottom edge; after it come a point inside the region and one outside.
        QCOMPARE(page->cursorAt(QPointF(200, 200)), Qt::SizeVerCursor);
        QCOMPARE(page->cursorAt(QPointF(150, 100)), Qt::SizeAllCursor);
        QCOMPARE(page->cursorAt(QPointF(10, 10)), Qt::ArrowCursor);
        // The corner at (300, 200) stays put while the dragged one passes it to (350, 260), so the
        // old right and bottom become the new left and top.
        drag(QPointF(100, 50), QPointF(350, 260));
        QCOMPARE(page->selectionRect(), QRectF(300, 200, 50, 60));
    }

    // Two clicks inside the region within 300 ms and 6 units finish as "Done"; with the pen
    // chosen they draw.
    void doubleClickFinishes()
    {
        QSignalSpy closed(page.get(), &ScreenshotPageState::closeRequested);
        selectWindow();
        page->pickTool(Tool::Pen);
        // selectWindow() pressed here and then moved the clock on by 1000, so this press comes 100
        // ms after it at the same point. Without the pen it would be a double click.
        page->down(QPointF(150, 100), Qt::LeftButton, now - 900);
        page->up(QPointF(150, 100), now - 900);
        QCOMPARE(page->marks().size(), std::size_t(1));
        QCOMPARE(closed.count(), 0);

        restart();
        // The earlier spy watches the page that restart() destroyed.
        QSignalSpy done(page.get(), &ScreenshotPageState::closeRequested);
        page->down(QPointF(150, 100), Qt::LeftButton, 0);
        page->up(QPointF(150, 100), 0);
        // 200 ms and about 2.2 units from the first press, which selected the window. No release
        // follows: the second press alone finishes. The close comes later, hence the waiting
        // compare.
        page->down(QPointF(152, 101), Qt::LeftButton, 200);
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(session->result());
        // The window's 200 x 150 units at scale 2.
        QCOMPARE(QSize(session->result()->width, session->result()->height), QSize(400, 300));
        QVERIFY(!session->result()->save);
    }

    // Once marked, the region has no handles and does not move; a right click then closes
    // the editor without a result, while before any mark it goes back to picking.
    void marksFixTheRegion()
    {
        selectWindow();
        QSignalSpy closed(page.get(), &ScreenshotPageState::closeRequested);
        click(QPointF(150, 100), Qt::RightButton);
        QVERIFY(!page->hasSelection());
        QCOMPARE(closed.count(), 0);

        selectWindow();
        page->pickTool(Tool::Rectangle);
        drag(QPointF(120, 60), QPointF(180, 120));
        QCOMPARE(page->marks().size(), std::size_t(1));
        // Picking the chosen tool again puts it away, so the next drag is aimed at the region and
        // does not draw a second rectangle.
        page->pickTool(Tool::Rectangle);
        QVERIFY(!page->tool());
        // The same corner is handle 0 while the region has no marks.
        QCOMPARE(page->handleAt(QPointF(100, 50)), -1);
        drag(QPointF(150, 100), QPointF(200, 150));
        QCOMPARE(page->selectionRect(), kWindowView);
        click(QPointF(150, 100), Qt::RightButton);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!page->result());
    }

    void tooSmallMarksAreDropped_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("kept");
        // From the press at (150, 100) this is (3, 4), a length of 5; the next row is 6 long and
        // is kept.
        QTest::newRow("arrow 5") << int(Tool::Arrow) << QPointF(153, 104) << false;
        QTest::newRow("arrow 6") << int(Tool::Arrow) << QPointF(156, 100) << true;
        // 40 high does not help: a box needs both sides, and 3 x 3 is enough.
        QTest::newRow("rectangle 2 wide") << int(Tool::Rectangle) << QPointF(152, 140) << false;
        QTest::newRow("ellipse 3 x 3") << int(Tool::Ellipse) << QPointF(153, 103) << true;
        QTest::newRow("pen dot") << int(Tool::Pen) << QPointF(150, 100) << true;
    }
    void tooSmallMarksAreDropped()
    {
        QFETCH(int, tool);
        QFETCH(QPointF, to);
        QFETCH(bool, kept);
        selectWindow();
        page->pickTool(tool);
        drag(QPointF(150, 100), to);
        QCOMPARE(page->marks().size(), std::size_t(kept ? 1 : 0));
        // The unfinished mark is gone after the release, whether it was kept or dropped.
        QVERIFY(!page->drawing());
    }

    // A text of spaces makes no mark; trailing spaces go, leading ones stay. Undo with a box
    // open clears and closes it and leaves the marks.
    void textBox()
    {
        selectWindow();
        page->pickTool(Tool::Text);
        QCOMPARE(page->cursorAt(QPointF(150, 100)), Qt::IBeamCursor);
        click(QPointF(120, 80));
        QVERIFY(page->textOpen());
        // From the click at x = 120 to the region's right edge at 300.
        QCOMPARE(page->textBoxWidth(), 180.0);
        page->setText(QStringLiteral("   "));
        page->commitText();
        QVERIFY(page->marks().empty());
        QVERIFY(!page->textOpen());

        click(QPointF(120, 80));
        page->setText(QStringLiteral("  楼下 "));
        click(QPointF(280, 190)); // commits, and opens a box there
        QCOMPARE(page->marks().size(), std::size_t(1));
        QCOMPARE(std::get<TextMark>(page->marks().front()).text, QStringLiteral("  楼下"));
        QCOMPARE(std::get<TextMark>(page->marks().front()).size, 22.0);
        QVERIFY(page->textOpen());
        // Only 20 units are left between x = 280 and the edge at 300, so the box takes its least
        // width, 48, and reaches past the region.
        QCOMPARE(page->textBoxWidth(), 48.0);
        page->setText(QStringLiteral("x"));
        QVERIFY(page->canUndo());
        // The first undo is spent on the open box; the mark goes with the second.
        page->undo();
        QVERIFY(!page->textOpen());
        QVERIFY(page->text().isEmpty());
        QCOMPARE(page->marks().size(), std::size_t(1));
        page->undo();
        QVERIFY(page->marks().empty());
        QVERIFY(!page->canUndo());
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("handled");
        // "done" and "save" close with a result, differing in its save flag; "cancel" closes
        // without one; "undo" takes the mark away and stays open; "open" changes nothing.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << true << "cancel";
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << true << "done";
        QTest::newRow("pad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << "done";
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << true << "done";
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << true << "save";
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << true << "undo";
        QTest::newRow("C") << int(Qt::Key_C) << 0 << false << "open";
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, handled);
        QFETCH(QString, outcome);
        selectWindow();
        page->pickTool(Tool::Pen);
        click(QPointF(150, 100));
        // Puts the pen away again, leaving one dot as the mark that Ctrl+Z can remove and the
        // other keys must keep.
        page->pickTool(Tool::Pen);
        QSignalSpy closed(page.get(), &ScreenshotPageState::closeRequested);
        QCOMPARE(page->key(key, modifiers), handled);
        if (outcome == QLatin1String("done") || outcome == QLatin1String("save")) {
            QTRY_COMPARE(closed.count(), 1);
            QCOMPARE(page->result()->save, outcome == QLatin1String("save"));
        } else {
            // Time for a late close to show up, since a finish does not close at once.
            QTest::qWait(50);
            QCOMPARE(closed.count(), outcome == QLatin1String("cancel") ? 1 : 0);
            QVERIFY(!page->result());
            QCOMPARE(page->marks().size(), std::size_t(outcome == QLatin1String("undo") ? 0 : 1));
        }
    }

    // A mosaic drawn before its copy was made still hides what it covers in the result.
    void exportWaitsForTheMosaic()
    {
        selectWindow();
        page->pickTool(Tool::Mosaic);
        drag(QPointF(140, 100), QPointF(160, 100));
        // The precondition of this test: the stroke is drawn and the copy is still missing when
        // finish() is called.
        QVERIFY(page->mosaic().isNull());
        QSignalSpy closed(page.get(), &ScreenshotPageState::closeRequested);
        (void)page->finish();
        QVERIFY(page->finishing());
        page->cancel(); // ignored while finishing
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(page->result());
        const QImage png = QImage::fromData(page->result()->png, "PNG");
        // (150, 100) in the view is (100, 100) in the picture: 10 checker squares averaged.
        const int grey = qGray(png.pixel(100, 100));
        // Both checker greys, 20 and 230, lie outside these bounds, so a pixel left uncovered
        // fails.
        QVERIFY2(grey > 60 && grey < 200, qPrintable(QString::number(grey)));
    }

    void finishNeedsASelection()
    {
        QSignalSpy closed(page.get(), &ScreenshotPageState::closeRequested);
        test::runTask(page->finish());
        QVERIFY(!page->finishing());
        QCOMPARE(closed.count(), 0);
        // The flow's close works while nothing is chosen, and only once.
        session->requestClose();
        // The second request must not emit the signal again.
        session->requestClose();
        QCOMPARE(closed.count(), 1);
    }

    void placement_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<QPointF>("at");
        const QSizeF page(400, 300);
        // The toolbar is 100 x 40, its right edge on the selection's: x = 300 - 100, y = 150 + a
        // gap of 6. In the next row there is no room below, so y = 200 - 6 - 40 = 154.
        QTest::newRow("toolbar under") << QRectF(100, 50, 200, 100) << true << QPointF(200, 156);
        QTest::newRow("toolbar above a bottom selection") << QRectF(100, 200, 200, 100) << true << QPointF(200, 154);
        // No room below or above, so it goes inside the bottom-right corner, 6 from each edge: 400
        // - 100 - 6 and 300 - 40 - 6.
        QTest::newRow("toolbar inside a full-screen one") << QRectF(0, 0, 400, 300) << true << QPointF(294, 254);
        // Lining up the right edges would give x = 50 - 100 = -50; it is held at 6.
        QTest::newRow("toolbar kept off the left edge") << QRectF(0, 50, 50, 50) << true << QPointF(6, 106);
        // The label is 100 x 20 and lines up on the left: y = 50 - 6 - 20 = 24.
        QTest::newRow("label above") << QRectF(100, 50, 200, 100) << false << QPointF(100, 24);
        // Above would be y = -16, so it goes inside at 10 + 6. x is held at 400 - 100 = 300, flush
        // with the page's edge, where the toolbar would keep its 6.
        QTest::newRow("label inside at the top") << QRectF(350, 10, 50, 50) << false << QPointF(300, 16);
    }
    void placement()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, toolbar);
        QFETCH(QPointF, at);
        const QSizeF child = toolbar ? QSizeF(100, 40) : QSizeF(100, 20);
        QCOMPARE(beside(child, rect, QSizeF(400, 300), toolbar ? BesideMode::Toolbar : BesideMode::Label), at);
    }

    void sizeLabels()
    {
        // 400.5 and 301.5 image pixels: halves round up.
        QCOMPARE(sizeLabel(QRectF(0, 0, 200.25, 150.75), 2), QStringLiteral("401 × 302"));
        QCOMPARE(page->sizeText(kWindowView), QStringLiteral("400 × 300"));
    }
};

QTEST_MAIN(TestScreenshotPage)
#include "tst_screenshot_page.moc"
