#pragma once

// The remembered width of the desktop list pane ("settings.desktopListWidth"): loaded and
// stored by the rules of the app settings, so the next start shows the same width.

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QSettings;

namespace velmora {

template <typename T> class Provider;

inline constexpr double kDefaultListWidth = 320;
inline constexpr double kMinStoredListWidth = 280;
inline constexpr double kMaxStoredListWidth = 520;

// A stored finite number clamped to 280 … 520; anything else gives 320.
double desktopListWidthFromStored(const QVariant &stored);

class DesktopListWidthSetting : public QObject {
    Q_OBJECT
public:
    // Writes the new width; a failure fails the set.
    using Store = std::function<QCoro::Task<>(double)>;
    DesktopListWidthSetting(double initial, Store store, QObject *parent = nullptr);
    // Over a preferences file; the write fails when the file cannot be written.
    static std::shared_ptr<DesktopListWidthSetting> overSettings(std::shared_ptr<QSettings> settings);

    double width() const { return m_width; }
    // Ignores a not-a-number or infinite width; clamps to 280 … 520; when that differs from
    // the current width it is published at once and then stored.
    QCoro::Task<> setDesktopListWidth(double width);

signals:
    void widthChanged(double width);

private:
    double m_width;
    Store m_store;
};

extern const Provider<std::shared_ptr<DesktopListWidthSetting>> &desktopListWidthProvider;

} // namespace velmora
