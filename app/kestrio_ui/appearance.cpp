/*
 * Maps colour vision choices to names and back, copies an appearance with chosen fields replaced,
 * and looks up the built-in seed palettes. Both palette lookups scan the one static table and
 * return a pointer into it, so a result stays valid until the program ends and null means no
 * match.
 */
#include "kestrio_ui/appearance.h"

namespace velmora {

std::string_view qelColorVisionName(QelColorVision v)
{
    switch (v) {
    case QelColorVision::RedGreen:
        return "redGreen";
    case QelColorVision::BlueYellow:
        return "blueYellow";
    case QelColorVision::Standard:
        break;
    }
    return "standard";
}

std::optional<QelColorVision> qelColorVisionFromName(std::string_view name)
{
    // Searching through qelColorVisionName keeps the two directions in step. A new enum value must
    // join this list too, or its name reads back as nullopt.
    for (auto v : {QelColorVision::Standard, QelColorVision::RedGreen, QelColorVision::BlueYellow}) {
        if (qelColorVisionName(v) == name)
            return v;
    }
    return std::nullopt;
}

QelAppearance QelAppearance::copyWith(const Changes &c) const
{
    QelAppearance next = *this;
    if (c.seed)
        next.seed = *c.seed;
    // An empty c.bubble already means keep, so removing the bubble takes a flag of its own.
    if (c.clearBubble)
        next.bubble.reset();
    else if (c.bubble)
        next.bubble = c.bubble;
    if (c.highContrast)
        next.highContrast = *c.highContrast;
    if (c.pureBlack)
        next.pureBlack = *c.pureBlack;
    if (c.colorVision)
        next.colorVision = *c.colorVision;
    if (c.reduceTransparency)
        next.reduceTransparency = *c.reduceTransparency;
    return next;
}

const std::array<QelPalette, 8> &QelPalette::all()
{
    static const std::array<QelPalette, 8> palettes{{
        {"indigo", 0xFF5658E8},
        {"green", 0xFF07C160},
        {"ocean", 0xFF1677FF},
        {"teal", 0xFF00A3A3},
        {"violet", 0xFF8E5CF7},
        {"rose", 0xFFE8457A},
        {"orange", 0xFFF07C1E},
        {"graphite", 0xFF5B6472},
    }};
    return palettes;
}

const QelPalette *QelPalette::byId(std::string_view id)
{
    for (const auto &p : all()) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

const QelPalette *QelPalette::forSeed(QelArgb seed)
{
    for (const auto &p : all()) {
        if (p.color == seed)
            return &p;
    }
    return nullptr;
}

} // namespace velmora
