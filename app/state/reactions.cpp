/*
 * Turns a message's reaction map into the pills its strip draws; the one fixed emoji list decides
 * both the order of the pills and which choice of the user's own can be selected.
 */
#include "state/reactions.h"

namespace velmora {

const QStringList &offeredReactions()
{
    static const QStringList reactions{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                       QStringLiteral("🎉"), QStringLiteral("😮"), QStringLiteral("😢")};
    return reactions;
}

ReactionStripModel reactionStrip(const Json &interactions, std::optional<qint64> userId)
{
    ReactionStripModel model;
    const Json &reactions = jsonField(interactions, "reactions");
    if (!reactions.is_object() || reactions.empty())
        return model;
    for (const QString &emoji : offeredReactions()) {
        const std::string wanted = emoji.toStdString();
        int count = 0;
        // Matches on the values only, so {"7": "👍", "9": "👍", "12": "🎉"} gives 👍 2 and 🎉 1; a
        // value that is not a string adds 0.
        for (auto it = reactions.begin(); it != reactions.end(); ++it)
            count += it.value().is_string() && it.value().get<std::string>() == wanted;
        if (count > 0)
            model.pills.append(ReactionPill{emoji, count});
    }
    if (userId) {
        const Json &own = jsonField(reactions, QString::number(*userId).toStdString().c_str());
        if (own.is_string()) {
            const QString emoji = QString::fromStdString(own.get<std::string>());
            if (offeredReactions().contains(emoji))
                model.selected = emoji;
        }
    }
    return model;
}

} // namespace velmora
