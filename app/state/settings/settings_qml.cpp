/*
 * Mirrors the settings state for QML and passes QML's writes on to the settings controller. attach
 * subscribes to the provider; each state it delivers reaches show, which stores it and emits the
 * one signal all properties share. The setters leave the stored copy alone: they go through
 * forward to the controller, and the new value comes back by way of the subscription. Before
 * attach, the getters give the defaults of AppSettings and the setters answer false.
 */
#include "state/settings/settings_qml.h"

#include "state/settings/settings_controller.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QThread>

namespace velmora {

namespace {
QColor colourOf(QelArgb argb)
{
    return QColor::fromRgba(argb);
}
} // namespace

AppSettingsQml::AppSettingsQml(QObject *parent) : QObject(parent) {}

AppSettingsQml &AppSettingsQml::instance()
{
    // Created on first use and not deleted, so the reference stays valid whichever engine comes or
    // goes.
    static AppSettingsQml *self = new AppSettingsQml(nullptr);
    return *self;
}

AppSettingsQml *AppSettingsQml::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    AppSettingsQml &self = instance();
    QJSEngine *engine = jsEngine ? jsEngine : qmlEngine;
    // QML calls the object directly on the engine's thread, so both have to live on the same one.
    if (engine->thread() != self.thread()) {
        qWarning("AppSettings: refused an engine on a foreign thread");
        return nullptr;
    }
    // m_engine is a QPointer and turns null when its engine is destroyed; a later engine is then
    // accepted.
    if (self.m_engine && self.m_engine != engine) {
        qWarning("AppSettings: refused a second engine");
        return nullptr;
    }
    self.m_engine = engine;
    // Without this the engine could delete the object along with itself, and instance() would hand
    // out a dangling reference.
    QJSEngine::setObjectOwnership(&self, QJSEngine::CppOwnership);
    return &self;
}

void AppSettingsQml::attach(ProviderContainer &container)
{
    m_container = &container;
    m_subscription = container.listen(
        settingsProvider, [this](const AppSettings &value) { show(value); }, true);
}

void AppSettingsQml::show(const AppSettings &value)
{
    // Every property shares one signal, so an equal value is dropped here to spare all bindings a
    // needless evaluation.
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

std::shared_ptr<SettingsController> AppSettingsQml::controller() const
{
    // m_container is a raw pointer, so the subscription is asked first whether it is still active.
    if (!m_container || !m_subscription.active())
        return nullptr;
    return m_container->notifier(settingsProvider);
}

QColor AppSettingsQml::customSeed() const
{
    return colourOf(m_value.customSeed);
}

QColor AppSettingsQml::bubbleSeed() const
{
    return colourOf(m_value.bubbleSeed);
}

bool AppSettingsQml::setThemeMode(int mode)
{
    // QML can pass any int. The check runs before the cast and counts on System being the lowest
    // mode and Dark the highest.
    if (mode < int(QelThemeMode::System) || mode > int(QelThemeMode::Dark))
        return false;
    return forward([&](SettingsController &c) { return c.setThemeMode(QelThemeMode(mode)); });
}

bool AppSettingsQml::setLocale(const QString &locale)
{
    return forward([&](SettingsController &c) { return c.setLocale(locale); });
}

bool AppSettingsQml::setFontStep(int step)
{
    return forward([&](SettingsController &c) { return c.setFontStep(step); });
}

bool AppSettingsQml::setNotify(bool on)
{
    return forward([&](SettingsController &c) { return c.setAlerts(on); });
}

bool AppSettingsQml::setPreview(bool on)
{
    return forward([&](SettingsController &c) { return c.setAlerts(std::nullopt, on); });
}

bool AppSettingsQml::setSound(bool on)
{
    return forward([&](SettingsController &c) { return c.setAlerts(std::nullopt, std::nullopt, on); });
}

bool AppSettingsQml::setImportantAlerts(bool on)
{
    return forward([&](SettingsController &c) { return c.setAlerts(std::nullopt, std::nullopt, std::nullopt, on); });
}

bool AppSettingsQml::setReduceMotion(bool on)
{
    return forward([&](SettingsController &c) { return c.setDisplayOptions({.reduceMotion = on}); });
}

bool AppSettingsQml::setBoldText(bool on)
{
    return forward([&](SettingsController &c) { return c.setDisplayOptions({.boldText = on}); });
}

bool AppSettingsQml::setHaptics(bool on)
{
    return forward([&](SettingsController &c) { return c.setDisplayOptions({.haptics = on}); });
}

bool AppSettingsQml::setPalette(const QString &id)
{
    return forward([&](SettingsController &c) { return c.setPalette(id); });
}

bool AppSettingsQml::setCustomSeed(const QColor &colour)
{
    // rgba() packs alpha, red, green and blue into one integer, the layout colourOf unpacks again.
    return forward([&](SettingsController &c) { return c.setCustomSeed(QelArgb(colour.rgba())); });
}

bool AppSettingsQml::resetAppearance()
{
    return forward([&](SettingsController &c) { return c.resetAppearance(); });
}

bool AppSettingsQml::setDesktopListWidth(double width)
{
    return forward([&](SettingsController &c) { return c.setDesktopListWidth(width); });
}

bool AppSettingsQml::setShareQuality(Quality quality)
{
    if (quality < Auto || quality > Saver)
        return false;
    return forward([&](SettingsController &c) { return c.setQualities(ShareQuality(quality)); });
}

bool AppSettingsQml::setWatchQuality(Quality quality)
{
    // High and Smooth have no counterpart for watching and are refused, not mapped to a neighbour.
    if (quality != Auto && quality != Saver)
        return false;
    return forward([&](SettingsController &c) { return c.setQualities(std::nullopt, quality == Saver ? WatchQuality::Saver : WatchQuality::Auto); });
}

} // namespace velmora
