#pragma once

// The toolkit theme built from the kit tokens: colour roles, text styles and the settings
// our Qt Quick Controls style reads.

#include "kestrio_ui/appearance.h"
#include "kestrio_ui/tokens.h"

#include <memory>
#include <vector>

namespace velmora {

struct QelColorScheme {
    QelArgb primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
    QelArgb secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
    QelArgb error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;
    QelArgb surface = 0, onSurface = 0, onSurfaceVariant = 0;
    QelArgb surfaceContainerLowest = 0, surfaceContainerLow = 0, surfaceContainer = 0;
    QelArgb surfaceContainerHigh = 0, surfaceContainerHighest = 0;
    QelArgb outline = 0, outlineVariant = 0, inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0;
    QelArgb shadow = 0, scrim = 0;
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
    QelTextStyle headlineLarge, headlineMedium, headlineSmall;
    QelTextStyle titleLarge, titleMedium, titleSmall;
    QelTextStyle bodyLarge, bodyMedium, bodySmall;
    QelTextStyle labelLarge, labelMedium, labelSmall;
};

// Radii marked continuous are the radius given to qelShape; the others are circular.
struct QelComponentTheme {
    QelArgb pageBackground = 0, highlight = 0, hover = 0, focus = 0;
    QelArgb cursor = 0, selection = 0;
    double appBarHeight = 48;
    QelArgb appBarBackground = 0, appBarBorder = 0;
    double appBarBorderWidth = 0.5;
    QelTextStyle appBarTitle;
    bool appBarLightIcons = false;
    double navBarHeight = 66;
    QelArgb navBarBackground = 0, navIndicator = 0;
    QelTextStyle navLabel;
    QelArgb railBackground = 0, railSelectedIcon = 0, railIcon = 0;
    double railIconSize = 26;
    QelArgb listIcon = 0;
    QelTextStyle listSubtitle, listTrailing;
    double listInsetH = 16, listInsetV = 2, listLeadingGap = 12, listMinLeadingWidth = 44;
    QelArgb cardFill = 0, cardBorder = 0;
    double cardRadius = 16, cardBorderWidth = 0.5, cardMarginV = 4;
    QelArgb fieldFill = 0, fieldBorder = 0, fieldFocusedBorder = 0, fieldErrorBorder = 0,
            fieldFocusedErrorBorder = 0;
    double fieldRadius = 14, fieldInsetH = 16, fieldInsetV = 14;
    double fieldBorderWidth = 0.6, fieldFocusedBorderWidth = 1.6, fieldErrorBorderWidth = 1.2;
    double filledButtonHeight = 50, buttonRadius = 14, outlinedButtonHeight = 44, outlinedBorderWidth = 0.8;
    QelArgb outlinedBorder = 0;
    QelTextStyle filledButtonText, outlinedButtonText;
    QelArgb chipBorder = 0;
    double chipRadius = 999, chipBorderWidth = 0.5;
    QelArgb divider = 0;
    double dividerThickness = 0.5;
    QelArgb sheetFill = 0, sheetHandle = 0;
    double sheetRadius = 24;
    QelArgb dialogFill = 0, dialogBorder = 0;
    double dialogRadius = 20, dialogBorderWidth = 0.6;
    QelTextStyle dialogTitle, dialogContent;
    QelArgb menuFill = 0, menuBorder = 0, menuShadow = 0;
    double menuRadius = 13, menuBorderWidth = 0.6, menuElevation = 10;
    QelTextStyle menuText;
    double snackRadius = 12;
    QelArgb tabIndicator = 0, tabSelectedLabel = 0, tabLabel = 0, tabDivider = 0;
    QelArgb expansionIcon = 0, expansionTitle = 0;
    QelArgb tooltipFill = 0;
    double tooltipRadius = 8;
    QelTextStyle tooltipText;
    QelArgb pickerFill = 0, pickerBorder = 0;
    double pickerRadius = 20, pickerBorderWidth = 0.6;
    double sliderTrackHeight = 6;
    QelArgb sliderOverlay = 0;
    QelArgb badgeFill = 0, badgeText = 0;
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
