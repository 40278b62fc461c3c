/*
 * Keeps the recently used emoji in memory and mirrors them to the chat store as a JSON array.
 * Loading places stored entries behind those already chosen, while choosing updates the list at
 * once and writes it in the background. Store failures are swallowed, so the panel goes on working
 * from memory.
 */
#include "pages/conversation_page/composer/recent_emoji.h"

#include "core/json/json.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"

#include <QPointer>

namespace velmora {

const QStringList &RecentEmoji::emojiSet()
{
    // Splitting at spaces keeps emoji made of several code points whole. Each line but the last
    // needs its trailing space, or the emoji on either side of the break would merge into one
    // entry.
    static const QStringList set = QString::fromUtf8(
        "😀 😃 😄 😁 😆 😅 🤣 😂 🙂 🙃 😉 😊 😇 🥰 😍 🤩 😘 😗 😚 😙 😋 😛 😜 🤪 😝 🤑 🤗 🤭 🤫 🤔 🤐 🤨 😐 😑 "
        "😶 😏 😒 🙄 😬 😌 😔 😪 🤤 😴 😷 🤒 🤕 🤢 🤮 🥵 🥶 🥴 😵 🤯 🤠 🥳 😎 🤓 🧐 😕 😟 🙁 😮 😯 😲 😳 🥺 😦 "
        "😧 😨 😰 😥 😢 😭 😱 😖 😣 😞 😓 😩 😫 🥱 😤 😡 😠 🤬 😈 👿 💀 💩 🤡 👻 👽 🤖 😺 😸 😹 😻 😼 🙈 👋 🤚 "
        "✋ 🖖 👌 🤌 🤏 ✌️ 🤞 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ 👍 👎 ✊ 👊 🤛 🤜 👏 🙌 👐 🤲 🤝 🙏 💪 ❤️ 🧡 💛 💚 💙 💜 "
        "🖤 🤍 💔 💕 💞 💓 💗 💖 💘 💝 💯 🎉 🎊 🎁 🎂 🧧 🌹 🌸 🍀 🔥 ✨ ⭐ 🌟 🌙 ☀️ 🌈 ☕ 🍺 🍻 🍉 🍎 🍜 🍰 🀄 "
        "⚽ 🏀 🚗 ✈️ 🏠 💰 📱 💡 ✅ ❌ ❓ ❗ 💤 👀 👑 💎 🐶 🐱 🐷 🐼")
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return set;
}

RecentEmoji::RecentEmoji(QObject *parent) : ScreenState(parent)
{
    m_database = read(chatDatabaseProvider);
    auto task = load();
    Q_UNUSED(task);
}

// Unlike the other constructor, this one does not start load(); the caller does.
RecentEmoji::RecentEmoji(ProviderContainer &container, QObject *parent) : ScreenState(container, parent)
{
    m_database = read(chatDatabaseProvider);
}

QStringList RecentEmoji::merged(const QStringList &current, const QString &stored)
{
    QStringList out = current;
    Json value;
    try {
        value = parseJson(stored.toUtf8());
    } catch (...) {
        return out;
    }
    if (!value.is_array())
        return out;
    int taken = 0;
    for (const Json &entry : value) {
        if (taken == kMax)
            break;
        if (!entry.is_string())
            continue;
        const QString emoji = QString::fromStdString(entry.get<std::string>());
        // Entries outside the fixed set are skipped and do not count towards the eight taken.
        if (!emojiSet().contains(emoji))
            continue;
        // Counted before the duplicate check, so an entry already in the list uses up a place too.
        // With one current emoji and eight different stored ones the list reaches nine, and the
        // final cut drops the last stored one.
        ++taken;
        if (!out.contains(emoji))
            out.append(emoji);
    }
    return out.mid(0, kMax);
}

QStringList RecentEmoji::chosen(QStringList recent, const QString &emoji)
{
    // Removing first prevents a repeat: choosing C from A, B, C gives C, A, B.
    recent.removeAll(emoji);
    recent.prepend(emoji);
    return recent.mid(0, kMax);
}

QCoro::Task<> RecentEmoji::load()
{
    const std::shared_ptr<ChatDatabase> database = m_database;
    if (!database)
        co_return;
    QPointer<RecentEmoji> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await database->readValue(kKey);
    } catch (...) {
        co_return;
    }
    if (!self || !self->mounted() || !stored)
        co_return;
    // Merged with the list as it is after the read, so an emoji chosen during the wait stays in
    // front.
    const QStringList next = merged(m_recent, *stored);
    if (next != m_recent) {
        m_recent = next;
        emit recentChanged();
    }
}

void RecentEmoji::choose(const QString &emoji)
{
    m_recent = chosen(m_recent, emoji);
    emit recentChanged();
    if (!m_database)
        return;
    Json array = Json::array();
    for (const QString &e : m_recent)
        array.push_back(e.toStdString());
    // The database and text are passed as parameters, not captured, so the coroutine frame keeps
    // them alive if the panel closes before the write ends.
    auto write = [](std::shared_ptr<ChatDatabase> database, QString value) -> QCoro::Task<> {
        try {
            co_await database->putValue(kKey, std::move(value));
        } catch (...) {
            // The list is kept for this panel; a store that refuses it loses nothing else.
        }
    }(m_database, compactJsonText(array));
    Q_UNUSED(write);
}

} // namespace velmora
