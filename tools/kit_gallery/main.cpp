/*
 * Opens the gallery in a window, or with --screenshot saves every page in light and dark and
 * exits. Both ways share the same setup: styles and types are registered first, then the initial
 * properties are set, then the QML is loaded. The screenshot loop drives the page through its root
 * properties and lets the event loop run between steps, because rendering needs it.
 */
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/overlays.h"
#include "kestrio_ui/qel_theme.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#if __has_include("design/design_qml.h")
#include "design/design_qml.h"
// Defined only when the header is on the include path, so the gallery also builds without that
// module.
#define VELMORA_HAS_DESIGN 1
#endif
#if __has_include("ui/views.h")
#include "gallery_views.h"
#define VELMORA_HAS_UI 1
#endif

namespace {

// Runs a nested event loop rather than sleeping, so bindings, loading and rendering go on during
// the wait.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A stand-in profile picture, so avatar pages show the picture path as well as initials.
QString writeFacePicture(const QTemporaryDir &dir)
{
    QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 128, 128);
    sky.setColorAt(0, QColor(0xFF, 0xB3, 0x47));
    sky.setColorAt(1, QColor(0xE8, 0x45, 0x7A));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QPointF(64, 50), 22, 22);
    QPainterPath body;
    body.addEllipse(QRectF(24, 80, 80, 80));
    p.drawPath(body);
    p.end();
    const QString path = dir.filePath(QStringLiteral("face.png"));
    return img.save(path) ? path : QString();
}

// Overlays live in the window's overlay layer, not in the page: close them between pages.
void closeOverlays(QObject *root)
{
    // Matched by class name, which avoids including Qt's private popup header.
    for (QObject *o : root->findChildren<QObject *>()) {
        if (o->inherits("QQuickPopup"))
            QMetaObject::invokeMethod(o, "close");
    }
    auto *overlays = velmora::QelOverlays::instance();
    overlays->dismissToast(overlays->toastSerial());
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shots(QStringLiteral("screenshot"), QStringLiteral("Write a PNG of each page to DIR."),
                             QStringLiteral("DIR"));
    parser.addOption(shots);
    parser.process(app);

    velmora::useKitStyle();
#ifdef VELMORA_HAS_DESIGN
    velmora::registerDesignQml();
#endif
#ifdef VELMORA_HAS_UI
    // Declared before the view, so it is destroyed after it and the container outlives the QML.
    GalleryViews galleryViews;
#endif
    QTemporaryDir scratch;
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(960, 760);
    // An empty path means the picture could not be written; the page then keeps its own default.
    const QString face = scratch.isValid() ? writeFacePicture(scratch) : QString();
    QVariantMap initial;
    if (!face.isEmpty())
        initial.insert(QStringLiteral("facePicture"), QUrl::fromLocalFile(face));
#ifdef VELMORA_HAS_UI
    initial.insert(QStringLiteral("networkFailure"), GalleryViews::networkFailure());
#endif
    // Must come before setSource(), which creates the root object with these values.
    view.setInitialProperties(initial);
    view.setSource(QUrl(QStringLiteral("qrc:/Velmora/KitGallery/Gallery.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    auto *theme = velmora::QelTheme::instance();

    if (!parser.isSet(shots)) {
        view.show();
        return app.exec();
    }

    // Still frames: no animation half-way through a screenshot.
    theme->setReduceMotion(true);
    const QDir dir(parser.value(shots));
    if (!QDir().mkpath(dir.absolutePath()))
        return 1;
    view.show();
    QQuickItem *root = view.rootObject();
    const QStringList pages = root->property("pageNames").toStringList();
    for (const QString &page : pages) {
        for (auto mode : {velmora::QelThemeMode::Light, velmora::QelThemeMode::Dark}) {
            theme->setMode(mode);
            root->setProperty("currentPage", page);
            settle(400);
            // A page named "Buttons" yields "Buttons-light.png" and then "Buttons-dark.png".
            const QString name = page + (mode == velmora::QelThemeMode::Dark ? "-dark.png" : "-light.png");
            if (!view.grabWindow().save(dir.filePath(name)))
                return 1;
        }
        // Done after both modes, so an overlay the page opened can appear in both shots but not on
        // the next page.
        closeOverlays(root);
        settle(100);
    }
    return 0;
}
