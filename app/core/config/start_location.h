#pragma once

#include <QString>

namespace velmora {

// The page opened once the first account is signed in (--route, a demo option): a page the
// app pushes by name ("/scan") or a route; empty for none.
QString startLocation();
void setStartLocation(const QString &location);

} // namespace velmora
