/*
 * Asks the engine for one registrar per listed plugin, in list order.
 */
#include "plugins.h"

#include <string>

namespace velmora::runner::win32 {

void RegisterPlugins(Engine &engine)
{
    for (const std::string_view name : kMainEnginePlugins)
        engine.GetRegistrarForPlugin(std::string(name));
}

} // namespace velmora::runner::win32
