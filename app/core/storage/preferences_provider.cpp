/*
 * Defines the preferences provider with a builder that throws, so reading it too early fails at
 * once instead of yielding a null pointer.
 */
#include "core/storage/preferences_provider.h"

#include "core/storage/preferences.h"

#include <stdexcept>

namespace velmora {

const Provider<std::shared_ptr<Preferences>> preferencesProvider{
    "preferencesProvider", [](Ref &) -> std::shared_ptr<Preferences> {
        throw std::logic_error("the preferences store is not loaded yet");
    }};

} // namespace velmora
