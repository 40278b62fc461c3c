/*
 * Connects the design code to QML by registering its types, installing the theme builder that adds
 * the tones, and giving an engine its avatar provider.
 */
#include "design/design_qml.h"

#include "design/avatar_image.h"
#include "design/tones.h"
#include "kestrio_ui/qel_theme.h"

#include <QQmlEngine>

void qml_register_types_Velmora_Design();

namespace velmora {

void registerDesignQml()
{
    static const bool done = [] {
        qml_register_types_Velmora_Design();
        return true;
    }();
    (void)done;
    QelTheme::setBuilder([](QelBrightness b, const QelAppearance &a) { return buildQelTheme(b, a); }, tonesMapOf);
}

void installAvatarImages(QQmlEngine &engine)
{
    // A repeated call keeps the provider the engine already has.
    if (!engine.imageProvider(QStringLiteral("avatar")))
        engine.addImageProvider(QStringLiteral("avatar"), new AvatarImageProvider);
}

} // namespace velmora
