#pragma once

#include <QString>
#include <exception>

namespace velmora {

class AppLocalizations;

enum class ThemeMode { system, light, dark };

// Fixed label tables; `chinese` picks the Chinese text, English otherwise.
QString reviewStatusLabel(bool chinese, const QString &status);
QString orderStatusLabel(bool chinese, const QString &status);
QString themeModeLabel(bool chinese, ThemeMode mode);

// The toast of a call that cannot start: a CallUnavailable's reason, a realtime
// failure's message, or the generic text with the error's type name.
QString callUnavailableText(bool chinese, const std::exception &error);
QString callUnavailableText(bool chinese, const std::exception_ptr &error);

// Chinese exactly when `l10n` is the Chinese class.
QString reviewStatusLabel(const AppLocalizations &l10n, const QString &status);
QString orderStatusLabel(const AppLocalizations &l10n, const QString &status);
QString themeModeLabel(const AppLocalizations &l10n, ThemeMode mode);
QString callUnavailableText(const AppLocalizations &l10n, const std::exception &error);
QString callUnavailableText(const AppLocalizations &l10n, const std::exception_ptr &error);

// Community and city pages: a not-ready text when the city module is missing, else
// apiErrorText.
QString moduleErrorText(const AppLocalizations &l10n, const std::exception &error);
QString moduleErrorText(const AppLocalizations &l10n, const std::exception_ptr &error);

// The bare class name of an error, without namespaces ("FormatException").
QString errorTypeName(const std::exception &error);

} // namespace velmora
