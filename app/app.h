#pragma once

#include <QUrl>

class QQmlEngine;
class QQuickWindow;

namespace velmora {

// Entry points of the application library for the runner.

// Registers the app's QML modules and import paths with the engine, and makes the
// process's one state container, ProviderContainer::current(), disposed with the engine.
void initializeApp(QQmlEngine &engine);

// The root view the runner loads into its window.
QUrl appRootUrl();

// The entry point of the preview window's own engine: makes its root view, DesktopPreviewApp,
// in `engine` and answers its window (owned by the caller, not yet shown), or null when it
// failed to load. The engine shares nothing with the main one but the channel messages.
QQuickWindow *mediaPreviewMain(QQmlEngine &engine);

// Keeps the window's colour on the theme's page background, through light and dark and every
// frame of a cross-fade. The root view leaves its colour to this, so it needs no kit import.
void followPageBackground(QQuickWindow &window);

} // namespace velmora
