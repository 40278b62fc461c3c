#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace velmora {

// The positive post id named by a share link of the configured server, else none.
std::optional<qint64> postIdFromLink(const QString &text);

} // namespace velmora
