// The views in a window: the UI host answers the window prompts, and a small driver starts
// the C++ flows (pickers) that QML cannot start by itself.
#include "core/state/providers.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/overlays.h"
#include "l10n/app_locale.h"
#include "core/api/api_exception.h"
#include "support/test_paths.h"
#include "ui/async_view.h"
#include "ui/list_width_setting.h"
#include "ui/prompts.h"
#include "ui/ui_bridge.h"
#include "ui/views.h"

#include <QInputDevice>
#include <QPointingDevice>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>
// The QML tests are found at run time: a folder compiled in would differ in every clone.
#define QUICK_TEST_SOURCE_DIR velmora::test::sourcePath(u"tests/ui/qml").toLocal8Bit().constData()
#include <QtQuickTest>
#include <qcoro/qcorotask.h>

using namespace velmora;

namespace {

QCoro::Task<> answerRegion(QPointer<QelOverlayResult> r, RegionPickRequest request)
{
    const std::optional<RegionSelection> picked = co_await windowPrompts()->pickRegion(std::move(request));
    if (r)
        r->finish(picked ? QVariant(picked->label()) : QVariant());
}

QCoro::Task<> answerFiles(QPointer<QelOverlayResult> r, FileChooserRequest request)
{
    const QStringList paths = co_await windowPrompts()->chooseFiles(std::move(request));
    if (r)
        r->finish(paths);
}

QCoro::Task<QVariant> settled(QPointer<QelOverlayResult> r)
{
    const QVariant v = co_await awaitOverlayResult(r);
    const QVariantMap m = v.toMap();
    if (m.contains(QStringLiteral("error")))
        throw ApiException(m.value(QStringLiteral("error")).toString(), QStringLiteral("boom"));
    co_return m.value(QStringLiteral("value"));
}

} // namespace

class UiTestDriver : public QObject {
    Q_OBJECT
public:
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<DesktopListWidthSetting> width;

    // The small fixture catalogue; answers the chosen region's label or undefined.
    Q_INVOKABLE velmora::QelOverlayResult *pickRegion(const QString &province, const QString &city,
                                                      const QString &district)
    {
        auto catalog = std::make_shared<const RegionCatalog>(
            RegionCatalog::load(velmora::test::fixturePath(u"regions/small.json")));
        RegionPickRequest request{catalog, catalog->select(province, city, district)};
        auto *r = new QelOverlayResult(this);
        (void)answerRegion(r, std::move(request));
        return r;
    }
    Q_INVOKABLE double storedListWidth() const { return width->width(); }
    // The system takes every touch point away (as a gesture or another window would).
    Q_INVOKABLE void cancelTouches(QQuickItem *item) const
    {
        for (const QInputDevice *device : QInputDevice::devices()) {
            if (device->type() != QInputDevice::DeviceType::TouchScreen)
                continue;
            QTouchEvent cancel(QEvent::TouchCancel, static_cast<const QPointingDevice *>(device));
            QCoreApplication::sendEvent(item->window(), &cancel);
        }
    }

    // The file chooser as the composer opens it (several files, optional filters); answers
    // the chosen paths.
    Q_INVOKABLE velmora::QelOverlayResult *chooseFiles(const QString &title, const QStringList &filters)
    {
        FileChooserRequest request;
        request.mode = FileChooserRequest::Mode::OpenMany;
        request.title = title;
        request.nameFilters = filters;
        auto *r = new QelOverlayResult(this);
        (void)answerFiles(r, std::move(request));
        return r;
    }

    // kind: AsyncFace::Kind; an error face fails with the code.
    Q_INVOKABLE velmora::AsyncFace face(int kind, const QString &errorCode) const
    {
        AsyncFace f;
        f.kind = AsyncFace::Kind(kind);
        if (f.kind == AsyncFace::Error)
            f.failure = Failure(std::make_exception_ptr(ApiException(errorCode, QStringLiteral("boom"))));
        return f;
    }
    // A future the test settles with settle(future, value) or fail(future, code).
    Q_INVOKABLE velmora::FutureState *newFuture()
    {
        auto *future = new FutureState(this);
        auto *r = new QelOverlayResult(future);
        future->setProperty("settler", QVariant::fromValue(static_cast<QObject *>(r)));
        future->watch(settled(r));
        return future;
    }
    Q_INVOKABLE void settle(velmora::FutureState *future, const QVariant &value)
    {
        if (auto *r = qobject_cast<QelOverlayResult *>(future->property("settler").value<QObject *>()))
            r->finish(QVariantMap{{QStringLiteral("value"), value}});
    }
    Q_INVOKABLE void fail(velmora::FutureState *future, const QString &code)
    {
        if (auto *r = qobject_cast<QelOverlayResult *>(future->property("settler").value<QObject *>()))
            r->finish(QVariantMap{{QStringLiteral("error"), code}});
    }
};

class Setup : public QObject {
    Q_OBJECT
    UiTestDriver *m_driver = nullptr;

public slots:
    void applicationAvailable()
    {
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        installAvatarImages(*engine);
        m_driver = new UiTestDriver;
        m_driver->container = std::make_unique<ProviderContainer>();
        // The remembered width lives in memory here, not in the user's preferences.
        m_driver->width = std::make_shared<DesktopListWidthSetting>(kDefaultListWidth, nullptr);
        m_driver->container->overrideWithValue(desktopListWidthProvider, m_driver->width);
        ProviderContainer::setCurrent(m_driver->container.get());
        qmlRegisterSingletonInstance("Velmora.UiTest", 1, 0, "Driver", m_driver);
    }
    void cleanupTestCase()
    {
        ProviderContainer::setCurrent(nullptr);
        if (m_driver)
            m_driver->container->dispose();
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ui_quick, Setup)
#include "quick_main.moc"
