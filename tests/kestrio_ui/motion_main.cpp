// Runner of the kit's motion, haptics and backdrop tests. KitProbe gives the QML tests what QML
// cannot see by itself: every animation object under an item, and the haptic requests sent.

#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"
#include "support/test_paths.h"

#include <QDir>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QtQml/qqml.h>
// The QML tests are found at run time: a folder compiled in would differ in every clone.
#define QUICK_TEST_SOURCE_DIR velmora::test::sourcePath(u"tests/kestrio_ui/motion").toLocal8Bit().constData()
#include <QtQuickTest>

namespace {

class KitProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList haptics READ haptics NOTIFY hapticsChanged)
public:
    KitProbe()
    {
        velmora::QelTheme::setHapticHook([this](bool impact) {
            m_haptics << (impact ? QStringLiteral("impact") : QStringLiteral("selection"));
            emit hapticsChanged();
            emit hapticPlayed(m_haptics.last());
        });
    }
    ~KitProbe() override
    {
        velmora::QelTheme::setHapticHook([](bool) {});
    }

    QStringList haptics() const { return m_haptics; }
    Q_INVOKABLE void clearHaptics()
    {
        m_haptics.clear();
        emit hapticsChanged();
    }

    // Animations under root that would still move: a finite one with a non-zero duration, or an
    // endless one that is running. Groups are judged by their members.
    Q_INVOKABLE QStringList movingAnimations(QObject *root) const
    {
        QStringList out;
        if (!root)
            return out;
        QList<QObject *> all = root->findChildren<QObject *>();
        all.prepend(root);
        // A Behavior builds its animation only when first triggered; build it now to judge it.
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!all[i]->inherits("QQuickBehavior"))
                continue;
            qmlExecuteDeferred(all[i]);
            const QVariant v = all[i]->property("animation");
            QObject *a = v.metaType().flags().testFlag(QMetaType::PointerToQObject)
                             ? *static_cast<QObject *const *>(v.constData())
                             : nullptr;
            if (a && !all.contains(a)) {
                all << a;
                all << a->findChildren<QObject *>();
            }
        }
        for (QObject *o : all) {
            if (!o->inherits("QQuickAbstractAnimation"))
                continue;
            const QMetaObject *mo = o->metaObject();
            if (mo->indexOfProperty("duration") < 0)
                continue;
            const int duration = o->property("duration").toInt();
            const bool endless = o->property("loops").toInt() < 0;
            const bool running = o->property("running").toBool();
            if ((endless && running) || (!endless && duration != 0)) {
                const QObject *owner = o->parent();
                out << QStringLiteral("%1 (%2 ms%3) under %4")
                           .arg(QString::fromLatin1(mo->className()))
                           .arg(duration)
                           .arg(endless ? QStringLiteral(", endless") : QString())
                           .arg(owner ? QString::fromLatin1(owner->metaObject()->className())
                                      : QStringLiteral("nothing"));
            }
        }
        return out;
    }

    // Every view file of the kit and of its controls style.
    Q_INVOKABLE QStringList kitViewUrls() const
    {
        QStringList out;
        for (const QString &dir : {QStringLiteral(":/Velmora/Kit"), QStringLiteral(":/Velmora/Kit/Style")}) {
            const QStringList files = QDir(dir).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
            for (const QString &f : files)
                out << QStringLiteral("qrc") + dir + QLatin1Char('/') + f;
        }
        return out;
    }

signals:
    void hapticsChanged();
    void hapticPlayed(const QString &kind);

private:
    QStringList m_haptics;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { velmora::useKitStyle(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterSingletonInstance("Velmora.KitTest", 1, 0, "KitProbe", &m_probe);
    }

private:
    KitProbe m_probe;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(kit_motion, Setup)
#include "motion_main.moc"
