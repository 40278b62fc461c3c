#pragma once

namespace velmora {

// Keeps the QML types of every page module, which static libraries would otherwise drop (each
// module registers them when first imported). Call once before loading QML.
void registerPagesQml();

} // namespace velmora
