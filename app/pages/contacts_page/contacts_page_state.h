#pragma once

// "/contacts": the friends by index letter with pinned friends first, the three entry rows,
// the index bar, the pin menu, and in a wide window the chosen friend's page beside the list.

#include "realtime/contact_index.h"
#include "ui/async_view.h"
#include "ui/page_state.h"
#include "ui/person_opener.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ContactsListModel;

class ContactsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/contacts_page/contacts_list_model.h")
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(velmora::ContactsListModel *model READ model CONSTANT)
    Q_PROPERTY(int requestCount READ requestCount NOTIFY changed)
    Q_PROPERTY(QStringList letters READ letters NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY changed)
    Q_PROPERTY(double rowExtent READ rowExtent NOTIFY changed)
    Q_PROPERTY(double headerExtent READ headerExtent NOTIFY changed)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY selectionChanged)
    // The person shown beside the list, -1 for none (QML numbers: ids stay below 2^53).
    Q_PROPERTY(double selected READ selectedNumber NOTIFY selectionChanged)
    // The embedded page's arguments while a friend is shown beside the list, else null; kept
    // until the selection changes.
    Q_PROPERTY(velmora::PersonPageArgs *detail READ detail NOTIFY selectionChanged)
    Q_PROPERTY(QString detailName READ detailName NOTIFY selectionChanged)
    Q_PROPERTY(QString detailAvatar READ detailAvatar NOTIFY selectionChanged)
    // Whether the page of the applications row is part of the client (the row is disabled otherwise).
    Q_PROPERTY(bool applicationsEnabled READ applicationsEnabled CONSTANT)
public:
    explicit ContactsPageState(QObject *parent = nullptr);
    explicit ContactsPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~ContactsPageState() override;

    AsyncFace face() const { return m_face; }
    ContactsListModel *model() const { return m_model; }
    int requestCount() const { return m_requestCount; }
    QStringList letters() const;
    double textScale() const { return m_textScale; }
    void setTextScale(double scale);
    double rowExtent() const;
    double headerExtent() const;
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    std::optional<qint64> selected() const { return m_selected; }
    double selectedNumber() const;
    PersonPageArgs *detail() const { return m_detail; }
    QString detailName() const { return m_detail ? m_detail->name : QString(); }
    QString detailAvatar() const { return m_detail ? m_detail->avatar : QString(); }
    bool applicationsEnabled() const;

    // A friend's row: beside the list in a wide window, else their page above the app.
    Q_INVOKABLE void open(double personId);
    // The long press or secondary click of a friend's row: pin or unpin.
    Q_INVOKABLE void openMenu(double personId);
    Q_INVOKABLE void openEntry(int entry);
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void addFriend();
    Q_INVOKABLE void retry();
    // The offset to jump to for the letter, or -1.
    Q_INVOKABLE double offsetOf(const QString &letter) const;
    Q_INVOKABLE QString letterAt(double y, double height) const;

    QCoro::Task<> pinMenu(qint64 personId);
    // What the embedded page runs after the friend was removed.
    void closeDetail();

Q_SIGNALS:
    void changed();
    void selectionChanged();

private:
    void start();
    void rebuild();
    void updateDetail();
    std::optional<Contact> friendOf(qint64 personId) const;

    ContactsListModel *m_model;
    AsyncFace m_face;
    QList<Contact> m_friends;
    ContactPinMap m_pins;
    int m_requestCount = 0;
    double m_textScale = 1;
    bool m_wide = false;
    std::optional<qint64> m_selected;
    QPointer<PersonPageArgs> m_detail;
    std::optional<qint64> m_detailFor;
};

} // namespace velmora
