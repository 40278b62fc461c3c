/*
 * Declares the state behind a chat search view and the list model that holds its rows. QML sets
 * the room and the group flag, calls start(), then narrows the search through the invokable
 * methods and reads the outcome back through properties. Rows reach the view through the results
 * model, while the filters, paging flag, loading flag and error come from this one object. Except
 * for the typed text, the changing properties share a single signal, so one emit refreshes them
 * all.
 */
#pragma once

// One room's history as this device keeps it, searched by words, kind, sender and day,
// newest first, 50 at a time. Only the latest search (or keystroke) may change what shows;
// a chosen result asks the conversation to jump to it.

#include "data/chat_models.h"
#include "pages/chat_search_page/chat_search_rules.h"
#include "ui/async_view.h"
#include "kestrio_ui/choice_value.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QDate>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;

class ChatSearchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat search")
public:
    // Starting above Qt::UserRole keeps these numbers clear of the roles Qt itself defines.
    enum Roles { EntryKeyRole = Qt::UserRole + 1, IconRole, TitleRole, SubtitleRole };
    Q_ENUM(Roles)
    explicit ChatSearchResultsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void replace(QList<ChatEntry> entries);
    void append(QList<ChatEntry> entries);
    // This is the model's own list, not a copy: it changes with the model, so a caller that needs
    // it across a co_await should copy it first.
    const QList<ChatEntry> &entries() const { return m_entries; }
    void setMyUserId(std::int64_t id) { m_me = id; }

private:
    QList<ChatEntry> m_entries;
    std::int64_t m_me = 0;
};

class ChatSearchState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue WRITE setRoomIdValue NOTIFY changed)
    Q_PROPERTY(bool group READ group WRITE setGroup NOTIFY changed)
    Q_PROPERTY(velmora::ChatSearchResultsModel *results READ results CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QList<velmora::ChoiceValue> kindPills READ kindPills NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY changed)
    Q_PROPERTY(QStringList senderNames READ senderNames NOTIFY changed)
    Q_PROPERTY(int senderIndex READ senderIndex NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
public:
    explicit ChatSearchState(QObject *parent = nullptr);
    ChatSearchState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    // Must be defined where ClockTimer is a complete type, because the unique_ptr member deletes
    // one and this header only forward-declares it.
    ~ChatSearchState() override;

    // QML numbers are doubles, which hold whole numbers exactly only up to 2^53; a larger id would
    // come back rounded.
    double roomIdValue() const { return double(m_roomId); }
    void setRoomIdValue(double roomId);
    bool group() const { return m_group; }
    void setGroup(bool group);
    // The property is CONSTANT, so bindings read the pointer once. The same model has to stay in
    // place for the object's life, with new results put into it.
    ChatSearchResultsModel *results() const { return m_results; }
    QString text() const { return m_text; }
    // Typing: the running search is dropped and a new one starts 250 ms after the last key.
    void setText(const QString &text);
    QList<ChoiceValue> kindPills() const;
    // QML sees an empty string when no kind is chosen; the optional member is what tells "no
    // filter" apart from a value.
    QString kind() const { return m_kind.value_or(QString()); }
    QString dayLabel() const;
    QStringList senderNames() const;
    int senderIndex() const;
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_error != nullptr; }
    std::optional<QDate> day() const { return m_day; }
    std::optional<std::int64_t> sender() const { return m_sender; }

    // The first search; QML calls it once the room is set.
    Q_INVOKABLE void start();
    Q_INVOKABLE void setKind(const QString &kind);
    Q_INVOKABLE void chooseSender(int index);
    Q_INVOKABLE void chooseDay();
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void open(int row);

    // A QCoro task starts running at the call and goes on even if the returned task is dropped, so
    // the object may be gone after any co_await inside it.
    QCoro::Task<> search(bool append = false);
    QCoro::Task<> pickDay();
    void setDay(std::optional<QDate> day);

Q_SIGNALS:
    void changed();
    void textChanged();

private:
    void init();
    void present();

    // Held by reference and not owned: the clock has to outlive this object.
    Clock &m_clock;
    qint64 m_roomId = 0;
    bool m_group = false;
    bool m_started = false;
    QString m_text;
    std::optional<QString> m_kind;
    std::optional<std::int64_t> m_sender;
    std::optional<QDate> m_day;
    bool m_hasMore = false;
    bool m_loading = false;
    std::exception_ptr m_error;
    int m_generation = 0;
    std::unique_ptr<ClockTimer> m_debounce;
    std::optional<AppUser> m_me;
    std::optional<Room> m_room;
    std::optional<GroupDetails> m_details;
    std::vector<chat_search::SenderChoice> m_senders;
    ProviderSubscription m_groupWatch;
    ChatSearchResultsModel *m_results = nullptr;
};

} // namespace velmora
