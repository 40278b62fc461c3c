#pragma once

class QQmlEngine;

namespace velmora {

// Registers the design module (URI Velmora.Design) and adds the colour tones to every kit
// theme; call once at start-up, after the kit's registration.
void registerDesignQml();
// The "avatar" image provider on an engine (the engine owns it).
void installAvatarImages(QQmlEngine &engine);

} // namespace velmora
