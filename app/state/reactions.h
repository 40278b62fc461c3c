#pragma once

// What the reaction strip under a message shows: one pill per offered reaction that
// someone chose, in the fixed order, with the signed-in user's own reaction selected.

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// 👍 ❤️ 😂 🎉 😮 😢, in display order.
const QStringList &offeredReactions();

struct ReactionPill {
    QString emoji; // the pill's value
    int count = 0;
    QString label() const { return emoji + QLatin1Char(' ') + QString::number(count); }
    bool operator==(const ReactionPill &) const = default;
};

struct ReactionStripModel {
    QList<ReactionPill> pills; // empty: the strip draws nothing
    std::optional<QString> selected;
    bool operator==(const ReactionStripModel &) const = default;
};

// From a message's interactions record, whose "reactions" maps user ids (decimal text)
// to the emoji each chose; emoji outside the offered six count nowhere.
ReactionStripModel reactionStrip(const Json &interactions, std::optional<qint64> userId);

} // namespace velmora
