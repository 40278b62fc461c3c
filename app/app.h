#pragma once

#include <QUrl>

class QQmlEngine;

namespace velmora {

// Entry points of the application library for the runner.

// Registers the app's QML modules and import paths with the engine, and makes the
// process's one state container, ProviderContainer::current(), disposed with the engine.
void initializeApp(QQmlEngine &engine);

// The root view the runner loads into its window.
QUrl appRootUrl();

} // namespace velmora
