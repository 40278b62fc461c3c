#pragma once

// The four screen-share presets and the target encoding that the share tuner keeps the
// screen sender on.

#include "state/settings/app_settings.h"

namespace velmora {

struct SharePreset {
    int maxSide;          // the top layer's longest side, px
    int frameRate;        // at most, every layer
    int maxBitrate;       // the top layer, bit/s
    bool preferFramerate; // keep the frame rate and lower the resolution under pressure
};

SharePreset sharePreset(ShareQuality quality);
// The rate the screen is grabbed at: 15, or 30 for a preset above 15 frames.
int shareCaptureFrameRate(ShareQuality quality);

struct ShareEncoding {
    int maxSide = 1920;
    int frameRate = 15;
    int maxBitrate = 2'500'000;
    bool preferFramerate = false;
    bool active = true;

    static ShareEncoding of(ShareQuality quality, bool active = true);
    bool operator==(const ShareEncoding &) const = default;
};

} // namespace velmora
