#pragma once

namespace velmora {

// Static libraries drop QML type registrations nobody references; this keeps the kit's
// module and its controls style. Call once before loading QML.
void registerKitQml();
// Makes our controls style the one Qt Quick Controls uses; call before the first import.
void useKitStyle();

} // namespace velmora
