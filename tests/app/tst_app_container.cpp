#include "app.h"
#include "core/state/screen_state.h"
#include "startup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <memory>

using namespace velmora;

namespace {

const Provider<QString> greetingProvider{"greetingProvider", [](Ref &) { return QStringLiteral("你好"); }};

// A screen's state class as QML makes it: without arguments.
class ProbeState : public ScreenState {
    Q_OBJECT
    Q_PROPERTY(QString greeting READ greeting CONSTANT)
public:
    explicit ProbeState(QObject *parent = nullptr) : ScreenState(parent) {}
    QString greeting() const { return read(greetingProvider); }
};

} // namespace

class TestAppContainer : public QObject {
    Q_OBJECT

private slots:
    void stateClassesMadeByQmlUseTheAppContainer()
    {
        qmlRegisterType<ProbeState>("Velmora.Probe", 1, 0, "ProbeState");
        auto engine = std::make_unique<QQmlEngine>();
        initializeApp(*engine);
        ProviderContainer *container = ProviderContainer::current();
        QVERIFY(container);

        QQmlComponent component(engine.get());
        component.setData("import Velmora.Probe\nProbeState {}", QUrl());
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        QCOMPARE(&static_cast<ProbeState *>(made.get())->container(), container);
        QCOMPARE(made->property("greeting").toString(), QStringLiteral("你好"));
        QVERIFY(container->exists(greetingProvider));

        // The start-up this began ends before the test does (it waits a little for a window).
        QTRY_VERIFY(AppStartup::instance().phase() != AppStartup::Phase::Starting);

        // The container goes with the engine that shows it.
        made.reset();
        engine.reset();
        QCOMPARE(ProviderContainer::current(), nullptr);
    }
};

QTEST_MAIN(TestAppContainer)
#include "tst_app_container.moc"
