#pragma once

// The whole client's root item in a window, as the tests of the complete app drive it.

#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <memory>

void qml_register_types_Velmora_App();
void qml_register_types_Velmora_State();

namespace velmora::test {

// Every QML module the client's root needs, on the software renderer, with a Chinese system.
inline void registerAppQml()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    useKitStyle();
    registerDesignQml();
    registerL10nQml();
    registerPagesQml();
    qml_register_types_Velmora_State();
    qml_register_types_Velmora_App();
    AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
}

// A new engine and a shown 1280 × 720 window holding `VelmoraApp`, whose size follows the
// window's; false (with the QML errors logged) when the root cannot be made.
// With `hosts`, the UI host and the kit's overlay host stand over it as in the main window, so
// pages pushed above the app, dialogs and toasts are shown; as there, the app takes no input
// while a page, dialog or sheet covers it (a tap would otherwise also reach the row beneath).
inline bool openAppWindow(std::unique_ptr<QQmlEngine> &engine, std::unique_ptr<QQuickWindow> &window,
                          bool hosts = false)
{
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    // As the app's engine has it: without it every face in the window was its initial's tile.
    installAvatarImages(*engine);
    AppLocale::instance().attachToEngine(engine.get());
    QQmlComponent component(engine.get());
    component.setData(hosts ? "import QtQuick\nimport Velmora.App\nimport Velmora.Kit\nimport Velmora.Ui\n"
                              "Item { width: 1280; height: 720\n"
                              "VelmoraApp { anchors.fill: parent; enabled: !host.covering && !overlays.covering }\n"
                              "UiHost { id: host; enabled: !overlays.covering }\nQelOverlayHost { id: overlays } }"
                            : "import QtQuick\nimport Velmora.App\nVelmoraApp { width: 1280; height: 720 }",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return false;
    }
    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 720);
    root->setParentItem(window->contentItem());
    root->setSize(window->size());
    QQuickItem *content = window->contentItem();
    const auto follow = [root, content] { root->setSize(content->size()); };
    QObject::connect(content, &QQuickItem::widthChanged, root, follow);
    QObject::connect(content, &QQuickItem::heightChanged, root, follow);
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

} // namespace velmora::test
