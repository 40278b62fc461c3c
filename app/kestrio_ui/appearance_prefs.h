#pragma once

// The stored "settings." values behind the appearance and the mapping to and from QelAppearance.
// The kit stores nothing itself; the settings controller calls these with its preferences store.

#include "kestrio_ui/appearance.h"

#include <QString>

class QSettings;

namespace velmora {

enum class QelThemeMode { System, Light, Dark };

struct QelAppearanceSettings {
    QString palette = QStringLiteral("indigo"); // a built-in id or "custom"
    QelArgb customSeed = kQelDefaultSeed;
    QelArgb bubbleSeed = 0; // 0: no bubble colour
    bool highContrast = false;
    bool pureBlack = false;
    bool reduceTransparency = false;
    QelColorVision colorVision = QelColorVision::Standard;
    QelThemeMode themeMode = QelThemeMode::System;

    bool operator==(const QelAppearanceSettings &) const = default;

    // A missing or unusable value gives its default; never fails.
    static QelAppearanceSettings load(const QSettings &settings);
    QelAppearance appearance() const;
};

// Applies a changed appearance to the settings state at once, then writes the keys that changed.
void storeAppearanceChange(QSettings &settings, QelAppearanceSettings &current, const QelAppearance &next);
void storeThemeMode(QSettings &settings, QelAppearanceSettings &current, QelThemeMode mode);

} // namespace velmora
