#pragma once

// Which hosts the client may reach when a link, a redirect or a name that it did not
// choose points somewhere: never this machine or the local network.

#include <QHostAddress>
#include <QString>

namespace velmora {

// Text check of a host: names without a dot, local names and non-public literals are refused.
bool isPublicHost(const QString &host);
// Whether a resolved address may be contacted: public unicast only.
bool isPublicAddress(const QHostAddress &address);

} // namespace velmora
