#pragma once

#include <QString>
#include <exception>

namespace velmora {

class AppLocalizations;

// The text shown to the user for any failure: the network text for network failures,
// the service's own message for service codes, a generic text otherwise. Never throws.
QString apiErrorText(const AppLocalizations &l10n, const std::exception &error);
QString apiErrorText(const AppLocalizations &l10n, const std::exception_ptr &error);
// By the application's current locale.
QString apiErrorText(const std::exception_ptr &error);

} // namespace velmora
