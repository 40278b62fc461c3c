/*
 * Holds the list width in memory and writes it to a QSettings store when it changes. The provider
 * builds one setting over the loaded preferences, or one without a store when there are none. A
 * set clamps, publishes and then awaits the write, so listeners follow at once and a write error
 * goes to whoever awaits the set.
 */
#include "ui/list_width_setting.h"

#include "core/state/providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"

#include <QSettings>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {
const QString kKey = QStringLiteral("settings.desktopListWidth");

QCoro::Task<> writeSetting(std::shared_ptr<QSettings> settings, double width)
{
    settings->setValue(kKey, width);
    // setValue() only changes the cached value; status() can tell of a failed write only after
    // sync() has tried it.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error("the preferences could not be written");
    co_return;
}
} // namespace

double desktopListWidthFromStored(const QVariant &stored)
{
    bool ok = false;
    const double value = stored.isValid() ? stored.toDouble(&ok) : 0;
    // ok stays false for a missing value, so that and text such as "abc" give the default, while
    // 600 is finite and becomes 520.
    if (!ok || !std::isfinite(value))
        return kDefaultListWidth;
    return std::clamp(value, kMinStoredListWidth, kMaxStoredListWidth);
}

DesktopListWidthSetting::DesktopListWidthSetting(double initial, Store store, QObject *parent)
    : QObject(parent), m_width(initial), m_store(std::move(store))
{
}

std::shared_ptr<DesktopListWidthSetting> DesktopListWidthSetting::overSettings(std::shared_ptr<QSettings> settings)
{
    const double initial = desktopListWidthFromStored(settings->value(kKey));
    // The captured pointer keeps the settings open for as long as the setting can write.
    Store store = [settings](double width) { return writeSetting(settings, width); };
    return std::make_shared<DesktopListWidthSetting>(initial, std::move(store));
}

QCoro::Task<> DesktopListWidthSetting::setDesktopListWidth(double width)
{
    if (!std::isfinite(width))
        co_return;
    const double clamped = std::clamp(width, kMinStoredListWidth, kMaxStoredListWidth);
    // Compared after clamping: at 520, a request for 600 neither signals nor writes.
    if (clamped == m_width)
        co_return;
    // Set before the signal so that a listener calling width() gets the new value. A failed write
    // does not roll it back.
    m_width = clamped;
    emit widthChanged(clamped);
    if (m_store)
        co_await m_store(clamped);
}

namespace {
const Provider<std::shared_ptr<DesktopListWidthSetting>> desktopListWidthProviderInstance{
    "desktopListWidthProvider",
    [](Ref &ref) {
        std::shared_ptr<Preferences> preferences;
        try {
            preferences = ref.read(preferencesProvider);
        } catch (const std::logic_error &) {
            // Not loaded (a view shown outside the app): the width is kept for this run only.
        }
        if (!preferences)
            return std::make_shared<DesktopListWidthSetting>(kDefaultListWidth, DesktopListWidthSetting::Store());
        // The store's own file, through its QSettings face (it keeps doubles as numbers).
        return DesktopListWidthSetting::overSettings(
            std::shared_ptr<QSettings>(preferences, &preferences->settings()));
    },
    Lifetime::KeepAlive};
} // namespace

const Provider<std::shared_ptr<DesktopListWidthSetting>> &desktopListWidthProvider =
    desktopListWidthProviderInstance;

} // namespace velmora
