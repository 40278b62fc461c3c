#pragma once

// The settings as QML reads them: one property per field of AppSettings, and the setters.

#include "core/state/providers.h"
#include "state/settings/app_settings.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace velmora {

class SettingsController;

class AppSettingsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppSettings)
    QML_SINGLETON

    // As QelTheme.ThemeMode: System, Light, Dark.
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    // A language code, or empty when the app follows the system.
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
    Q_PROPERTY(bool notify READ notify NOTIFY changed)
    Q_PROPERTY(bool preview READ preview NOTIFY changed)
    Q_PROPERTY(bool sound READ sound NOTIFY changed)
    Q_PROPERTY(bool importantAlerts READ importantAlerts NOTIFY changed)
    Q_PROPERTY(bool background READ background NOTIFY changed)
    Q_PROPERTY(int fontStep READ fontStep NOTIFY changed)
    Q_PROPERTY(Quality shareQuality READ shareQuality NOTIFY changed)
    Q_PROPERTY(Quality watchQuality READ watchQuality NOTIFY changed)
    Q_PROPERTY(double desktopListWidth READ desktopListWidth NOTIFY changed)
    Q_PROPERTY(QString palette READ palette NOTIFY changed)
    Q_PROPERTY(QColor customSeed READ customSeed NOTIFY changed)
    // Transparent when the bubbles follow the theme colour.
    Q_PROPERTY(QColor bubbleSeed READ bubbleSeed NOTIFY changed)
    Q_PROPERTY(bool highContrast READ highContrast NOTIFY changed)
    Q_PROPERTY(bool pureBlack READ pureBlack NOTIFY changed)
    // As QelTheme.ColorVision: Standard, RedGreen, BlueYellow.
    Q_PROPERTY(int colorVision READ colorVision NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool boldText READ boldText NOTIFY changed)
    Q_PROPERTY(bool haptics READ haptics NOTIFY changed)

public:
    // The share qualities; the watch quality uses Auto and Saver.
    enum Quality { Auto = int(ShareQuality::Auto), High = int(ShareQuality::High),
                   Smooth = int(ShareQuality::Smooth), Saver = int(ShareQuality::Saver) };
    Q_ENUM(Quality)

    static AppSettingsQml &instance();
    // Hands the one instance to the engine; a second engine alive at the same time, or one on
    // another thread, is refused.
    static AppSettingsQml *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Follows the container's settings from now on (the app root calls it); until then, and
    // after the container is gone, the last values stay.
    void attach(ProviderContainer &container);
    const AppSettings &value() const { return m_value; }

    int themeMode() const { return int(m_value.themeMode); }
    QString locale() const { return m_value.locale.value_or(QString()); }
    bool notify() const { return m_value.notify; }
    bool preview() const { return m_value.preview; }
    bool sound() const { return m_value.sound; }
    bool importantAlerts() const { return m_value.importantAlerts; }
    bool background() const { return m_value.background; }
    int fontStep() const { return m_value.fontStep; }
    Quality shareQuality() const { return Quality(m_value.shareQuality); }
    Quality watchQuality() const { return m_value.watchQuality == WatchQuality::Saver ? Saver : Auto; }
    double desktopListWidth() const { return m_value.desktopListWidth; }
    QString palette() const { return m_value.palette; }
    QColor customSeed() const;
    QColor bubbleSeed() const;
    bool highContrast() const { return m_value.highContrast; }
    bool pureBlack() const { return m_value.pureBlack; }
    int colorVision() const { return int(m_value.colorVision); }
    bool reduceTransparency() const { return m_value.reduceTransparency; }
    bool reduceMotion() const { return m_value.reduceMotion; }
    bool boldText() const { return m_value.boldText; }
    bool haptics() const { return m_value.haptics; }

    // The controller's setters; each answers false when a write failed (nothing happens
    // before attach). An empty locale follows the system.
    Q_INVOKABLE bool setThemeMode(int mode);
    Q_INVOKABLE bool setLocale(const QString &locale);
    Q_INVOKABLE bool setFontStep(int step);
    Q_INVOKABLE bool setNotify(bool on);
    Q_INVOKABLE bool setPreview(bool on);
    Q_INVOKABLE bool setSound(bool on);
    Q_INVOKABLE bool setImportantAlerts(bool on);
    Q_INVOKABLE bool setReduceMotion(bool on);
    Q_INVOKABLE bool setBoldText(bool on);
    Q_INVOKABLE bool setHaptics(bool on);
    Q_INVOKABLE bool setPalette(const QString &id);
    Q_INVOKABLE bool setCustomSeed(const QColor &colour);
    Q_INVOKABLE bool resetAppearance();
    Q_INVOKABLE bool setDesktopListWidth(double width);
    Q_INVOKABLE bool setShareQuality(Quality quality);
    Q_INVOKABLE bool setWatchQuality(Quality quality);

Q_SIGNALS:
    void changed();

private:
    explicit AppSettingsQml(QObject *parent);
    std::shared_ptr<SettingsController> controller() const;
    template <typename F> bool forward(F call) const
    {
        const std::shared_ptr<SettingsController> c = controller();
        return c && call(*c);
    }
    void show(const AppSettings &value);

    AppSettings m_value;
    ProviderContainer *m_container = nullptr;
    ProviderSubscription m_subscription;
    QPointer<QJSEngine> m_engine;
};

} // namespace velmora
