#include "main_window.h"

#include "kestrio_ui/qel_theme.h"

#include <QAbstractAnimation>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

using namespace velmora::runner;

namespace {

// Pixels clearly darker than the light background.
int inkPixels(const QImage &image)
{
    int count = 0;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(line[x]) < 128 && qAlpha(line[x]) > 0)
                ++count;
        }
    }
    return count;
}

QImage renderText(const QString &text)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Window\n"
                                        "Window { width: 160; height: 160; color: 'white'\n"
                                        "  property alias label: t.text\n"
                                        "  Text { id: t; anchors.centerIn: parent; font.pixelSize: 96;"
                                        " textFormat: Text.PlainText; color: 'black' } }"),
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window)
        return {};
    window->setProperty("label", text);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return {};
    return window->grabWindow();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void parsesArguments()
    {
        auto ok = parseRunnerArguments(
            {"velmora", "--service-url", "http://127.0.0.1:8080", "mireldovra://login/abc"});
        QVERIFY(ok.error.isEmpty());
        QCOMPARE(ok.serviceUrl, QUrl("http://127.0.0.1:8080"));
        QCOMPARE(ok.pendingLink, QStringLiteral("mireldovra://login/abc"));
        QCOMPARE(parseRunnerArguments({"velmora", "--service-url=https://example.test"}).serviceUrl,
                 QUrl("https://example.test"));
        QVERIFY(!parseRunnerArguments({"velmora", "--service-url", "ftp://x"}).error.isEmpty());
        // Plain http only to this machine: elsewhere the token would travel in the clear.
        for (const char *local : {"http://localhost:9000", "http://[::1]:9000", "http://127.0.0.2"})
            QVERIFY2(parseRunnerArguments({"velmora", "--service-url", local}).error.isEmpty(), local);
        for (const char *remote : {"http://example.test", "http://10.0.0.1", "http://localhost.example.test"})
            QVERIFY2(!parseRunnerArguments({"velmora", "--service-url", remote}).error.isEmpty(), remote);
        QVERIFY(!parseRunnerArguments({"velmora", "--service-url"}).error.isEmpty());
        // The benchmark's first-frame exit is off unless asked for.
        QVERIFY(!ok.exitAfterFirstFrame);
        QVERIFY(parseRunnerArguments({"velmora", "--exit-after-first-frame"}).exitAfterFirstFrame);
        // The place a machine without a location service reports.
        QCOMPARE(parseRunnerArguments({"velmora", "--fixed-position=31.23,121.47"}).fixedPosition,
                 (std::optional<std::pair<double, double>>{{31.23, 121.47}}));
        QVERIFY(!ok.fixedPosition);
        QVERIFY(!parseRunnerArguments({"velmora", "--fixed-position=91,0"}).error.isEmpty());
        // Calls open the machine's own devices unless told otherwise.
        QVERIFY(!ok.testMedia);
        QVERIFY(parseRunnerArguments({"velmora", "--test-media"}).testMedia);
    }

    void opensTitledWindowAtItsPlace()
    {
        auto main = createMainWindow();
        QVERIFY(main.window);
        QCOMPARE(main.window->title(), QStringLiteral("栖木邻里"));
        QCOMPARE(main.window->geometry(), QRect(10, 10, 1280, 720));
        main.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.window));
        // The first screen is built across frames after the window shows.
        QTRY_VERIFY_WITH_TIMEOUT(inkPixels(main.window->grabWindow()) > 200, 10000);
        // Qt Multimedia and its audio libraries load on first use, not for the first screen.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6Multimedia"));
    }

    void backgroundFollowsTheTheme()
    {
        using velmora::QelTheme;
        QelTheme *theme = QelTheme::instance();
        theme->setReduceMotion(true);
        theme->setThemeMode(QelTheme::Light);
        theme->setReduceMotion(false);
        const QColor light = theme->components().pageBackground;
        auto main = createMainWindow();
        QVERIFY(main.window);
        // From the first frame on, before the content has loaded.
        QCOMPARE(main.window->color(), light);

        // Every frame of the cross-fade, and the dark background once it ends.
        theme->setThemeMode(QelTheme::Dark);
        QAbstractAnimation *fade = theme->fadeAnimation();
        QVERIFY(fade);
        fade->pause();
        fade->setCurrentTime(QelTheme::kFadeMs / 2);
        const QColor midway = main.window->color();
        QCOMPARE(midway, theme->components().pageBackground);
        QVERIFY(midway != light);
        fade->setCurrentTime(QelTheme::kFadeMs);
        const QColor dark = main.window->color();
        QCOMPARE(dark, theme->components().pageBackground);
        QVERIFY(dark != midway && dark != light);
        theme->setReduceMotion(true);
        theme->setThemeMode(QelTheme::Light);
        QCOMPARE(main.window->color(), light);
    }

    void chineseGlyphsAreRealGlyphs()
    {
        // A missing glyph renders as the same box for every character; real glyphs differ
        // from one another and from the box of an unassigned code point.
        const QString name = QStringLiteral("栖木邻里");
        QList<QImage> glyphs;
        for (const QChar c : name) {
            const QImage image = renderText(QString(c));
            QVERIFY(!image.isNull());
            QVERIFY2(inkPixels(image) > 100, "glyph renders no ink");
            glyphs << image;
        }
        const QImage box = renderText(QString(QChar(0xE000)));
        for (int i = 0; i < glyphs.size(); ++i) {
            QVERIFY(glyphs[i] != box);
            for (int j = i + 1; j < glyphs.size(); ++j)
                QVERIFY2(glyphs[i] != glyphs[j], "two characters render the same shape");
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
