#include "kestrio_ui/kit_qml.h"
#include "support/test_paths.h"

#include <QQmlEngine>
// The QML tests are found at run time: a folder compiled in would differ in every clone.
#define QUICK_TEST_SOURCE_DIR velmora::test::sourcePath(u"tests/kestrio_ui/qml").toLocal8Bit().constData()
#include <QtQuickTest>

#if __has_include("design/design_qml.h")
#include "design/design_qml.h"
#define VELMORA_HAS_DESIGN 1
#endif

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        velmora::useKitStyle();
#ifdef VELMORA_HAS_DESIGN
        velmora::registerDesignQml();
#endif
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
#ifdef VELMORA_HAS_DESIGN
        velmora::installAvatarImages(*engine);
#endif
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kit_quick, Setup)
#include "quick_main.moc"
