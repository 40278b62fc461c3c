#pragma once

// The user's look-and-feel choices as the kit receives them, and the built-in seed palettes.

#include "kestrio_ui/tokens.h"

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

enum class QelColorVision { Standard, RedGreen, BlueYellow };

// Stored settings name the value by these names.
std::string_view qelColorVisionName(QelColorVision v);
std::optional<QelColorVision> qelColorVisionFromName(std::string_view name);

inline constexpr QelArgb kQelDefaultSeed = 0xFF5658E8;

struct QelAppearance {
    QelArgb seed = kQelDefaultSeed;
    std::optional<QelArgb> bubble;
    bool highContrast = false;
    bool pureBlack = false;
    QelColorVision colorVision = QelColorVision::Standard;
    bool reduceTransparency = false;

    bool operator==(const QelAppearance &) const = default;

    struct Changes {
        std::optional<QelArgb> seed;
        std::optional<QelArgb> bubble;
        bool clearBubble = false;
        std::optional<bool> highContrast;
        std::optional<bool> pureBlack;
        std::optional<QelColorVision> colorVision;
        std::optional<bool> reduceTransparency;
    };
    // Unset fields keep their value; clearBubble wins over a bubble given in the same call.
    QelAppearance copyWith(const Changes &changes) const;
};

struct QelPalette {
    std::string_view id;
    QelArgb color;

    static const std::array<QelPalette, 8> &all();
    // Exact, case-sensitive match of a built-in id.
    static const QelPalette *byId(std::string_view id);
    // The built-in whose colour equals the seed (full ARGB), or none: the seed is custom.
    static const QelPalette *forSeed(QelArgb seed);
};

} // namespace velmora
