#pragma once

namespace velmora {

// Keeps the QML types of every page module, which static libraries would otherwise drop.
// Call once before loading QML.
void registerPagesQml();

} // namespace velmora
