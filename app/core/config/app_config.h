#pragma once

#include <QString>
#include <QUrl>

namespace velmora {

// The application's current version, built in.
QString appVersion();

// The base URL of the platform service: the built-in one unless the runner was given
// --service-url. Set once at start-up, before anything reads it.
QUrl serviceBaseUrl();
void setServiceBaseUrl(const QUrl &url);
QUrl builtInServiceBaseUrl();

} // namespace velmora
