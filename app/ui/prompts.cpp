#include "ui/prompts.h"

#include "core/state/providers.h"
#include "ui/navigation.h"
#include "ui/ui_bridge.h"

namespace velmora {

Prompts::~Prompts() = default;
Navigator::~Navigator() = default;

QString dialogToneName(DialogTone tone)
{
    switch (tone) {
    case DialogTone::Primary:
        return QStringLiteral("primary");
    case DialogTone::Danger:
        return QStringLiteral("danger");
    case DialogTone::Normal:
        break;
    }
    return QStringLiteral("normal");
}

namespace {
const Provider<std::shared_ptr<Prompts>> promptsProviderInstance{
    "promptsProvider", [](Ref &) { return windowPrompts(); }, Lifetime::KeepAlive};
const Provider<std::shared_ptr<Navigator>> navigatorProviderInstance{
    "navigatorProvider", [](Ref &) { return windowNavigator(); }, Lifetime::KeepAlive};
} // namespace

const Provider<std::shared_ptr<Prompts>> &promptsProvider = promptsProviderInstance;
const Provider<std::shared_ptr<Navigator>> &navigatorProvider = navigatorProviderInstance;

} // namespace velmora
