#pragma once

namespace velmora {

// Keeps the privacy module's QML types, which a static library would otherwise drop. Call once
// before loading QML.
void registerPrivacyQml();

} // namespace velmora
