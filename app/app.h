#pragma once

#include <QUrl>

class QQmlEngine;

namespace velmora {

class ProviderContainer;

// Entry points of the application library for the runner.

// Registers the app's QML modules and import paths with the engine.
void initializeApp(QQmlEngine &engine);

// The process's one state container, made by initializeApp and disposed with its engine.
ProviderContainer &appContainer();

// The root view the runner loads into its window.
QUrl appRootUrl();

} // namespace velmora
