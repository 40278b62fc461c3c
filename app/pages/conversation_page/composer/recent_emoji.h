#pragma once

// The emoji panel's list: the user's recently used emoji (at most 8, newest first, kept in
// the account's chat store under "emoji.recent") above the fixed set.

#include "core/state/screen_state.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace velmora {

class ChatDatabase;

class RecentEmoji : public velmora::ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)
    Q_PROPERTY(QStringList all READ all CONSTANT)

public:
    static constexpr int kMax = 8;
    static inline const QString kKey = QStringLiteral("emoji.recent");

    explicit RecentEmoji(QObject *parent = nullptr);
    RecentEmoji(ProviderContainer &container, QObject *parent = nullptr);

    static const QStringList &emojiSet();
    // The stored list's valid entries after the current ones, without repeats, at most 8;
    // the current ones alone when the stored text is not a JSON array.
    static QStringList merged(const QStringList &current, const QString &stored);
    // The emoji moved (or added) to the front, at most 8.
    static QStringList chosen(QStringList recent, const QString &emoji);

    QStringList recent() const { return m_recent; }
    QStringList all() const { return emojiSet(); }
    Q_INVOKABLE void choose(const QString &emoji);
    QCoro::Task<> load();

signals:
    void recentChanged();

private:
    std::shared_ptr<ChatDatabase> m_database;
    QStringList m_recent;
};

} // namespace velmora
