#pragma once

// The QML setup of the benchmarks that show pages: the kit's style, the design, text and
// page types, and Chinese texts, as the app starts for a Chinese system.

#include <QString>

#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"

namespace velmora::bench {

inline void setUpPagesQml()
{
    useKitStyle();
    registerDesignQml();
    registerL10nQml();
    registerPagesQml();
    AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
}

} // namespace velmora::bench
