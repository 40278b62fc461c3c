#pragma once

// The toolkit theme built from the kit tokens: colour roles, text styles and the settings
// our Qt Quick Controls style reads.

#include "kestrio_ui/appearance.h"
#include "kestrio_ui/theme_fields.h"
#include "kestrio_ui/tokens.h"

#include <memory>
#include <vector>

namespace velmora {

struct QelColorScheme {
    VELMORA_SCHEME_COLOURS(VELMORA_THEME_COLOUR_FIELD)
    bool operator==(const QelColorScheme &) const = default;
};

// A tonal scheme from a seed: hue and chroma of the seed, tones by brightness and contrast level 0..1.
QelColorScheme qelSeedScheme(QelArgb seed, QelBrightness brightness, double contrastLevel);

struct QelTextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 0; // 0: the font's own
    QelArgb color = 0;
    bool operator==(const QelTextStyle &) const = default;
};

struct QelTextTheme {
    VELMORA_TEXT_STYLES(VELMORA_THEME_STYLE_FIELD)
};

// Radii marked continuous are the radius given to qelShape; the others are circular.
struct QelComponentTheme {
    VELMORA_COMPONENT_FIELDS(VELMORA_THEME_COMPONENT_FIELD)
};

struct QelThemeData {
    QelBrightness brightness = QelBrightness::Light;
    QelAppearance appearance;
    QelColorScheme scheme;
    QelTextTheme text;
    QelComponentTheme components;
    // The tokens come first, then whatever the app adds (its colour tones).
    std::vector<std::shared_ptr<const QelThemeExtension>> extensions;

    template <typename T> const T *extension() const
    {
        for (const auto &e : extensions) {
            if (const auto *t = dynamic_cast<const T *>(e.get()))
                return t;
        }
        return nullptr;
    }
};

QelThemeData qelThemeData(const QelAppearance &appearance, QelBrightness brightness,
                          std::vector<std::shared_ptr<const QelThemeExtension>> extra,
                          const QelTokens &tokens);

} // namespace velmora
