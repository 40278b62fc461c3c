/*
 * Presents one person to QML as read-only properties backed by a single derived view, plus a few
 * writable inputs. An opener either hands over `args`, which starts the page at once, or sets the
 * plain properties, in which case the start waits for componentComplete. The derived properties
 * share the `changed` signal, so one recalculation refreshes them together. The invokable methods
 * are the entry points for QML, and the coroutines below them do the waiting work.
 */
#pragma once

// A person as the signed-in user sees them: the header, the friend section, the blocked notice
// or the add button, and the menu; pushed by many screens or embedded in the contacts split.

#include "pages/person_page/person_rules.h"
#include "ui/page_state.h"
#include "ui/person_opener.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

// PageState has to stay the first base, because moc expects the QObject-derived class there. The
// parser status interface provides the moment when the initial properties are set.
class PersonPageState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set by the opener before the page completes (or use the plain properties below).
    Q_PROPERTY(velmora::PersonPageArgs *args READ args WRITE setArgs NOTIFY changed)
    Q_PROPERTY(double userId READ userIdValue WRITE setUserIdValue NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar WRITE setAvatar NOTIFY changed)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)

    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString roleBadge READ roleBadge NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString nicknameLine READ nicknameLine NOTIFY changed)
    Q_PROPERTY(QString groupNicknameLine READ groupNicknameLine NOTIFY changed)
    Q_PROPERTY(QString signature READ signature NOTIFY changed)
    // 0 friend, 1 blocked, 2 add button, 3 nothing.
    Q_PROPERTY(int section READ section NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    Q_PROPERTY(bool hasRemark READ hasRemark NOTIFY changed)
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(QString addedOn READ addedOn NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> menu READ menu NOTIFY changed)
public:
    explicit PersonPageState(QObject *parent = nullptr);
    explicit PersonPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~PersonPageState() override;

    void classBegin() override {}
    void componentComplete() override;

    PersonPageArgs *args() const { return m_args; }
    // Copies what the opener gave and starts watching.
    void setArgs(PersonPageArgs *args);
    // Ids cross into QML as double, its number type, which is exact for whole numbers up to 2^53.
    double userIdValue() const { return double(m_in.userId); }
    void setUserIdValue(double id);
    QString name() const { return m_in.name; }
    void setName(const QString &name);
    QString avatar() const { return m_in.avatar; }
    void setAvatar(const QString &avatar);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);

    const person::View &view() const { return m_view; }
    QString displayName() const { return m_view.displayName; }
    QString roleBadge() const { return m_view.roleBadge; }
    QString avatarUrl() const { return m_view.avatarUrl; }
    QString nicknameLine() const { return m_view.nicknameLine; }
    QString groupNicknameLine() const { return m_view.groupNicknameLine; }
    QString signature() const { return m_view.signature; }
    // QML compares against plain numbers, so the order of the enum in the rules is part of the
    // contract with the page.
    int section() const { return int(m_view.section); }
    QString remark() const;
    bool hasRemark() const;
    QString source() const;
    QString addedOn() const;
    QString addLabel() const { return m_view.addLabel; }
    bool addEnabled() const;
    QList<ChoiceValue> menu() const { return m_view.menu; }

    Q_INVOKABLE void choose(const QString &value);
    Q_INVOKABLE void addToContacts();
    Q_INVOKABLE void unblock();
    Q_INVOKABLE void editRemark();
    Q_INVOKABLE void message();
    Q_INVOKABLE void call(bool video);

    // Awaitable forms of the actions. doAdd and doRemove don't repeat the busy checks of the
    // methods that normally start them.
    QCoro::Task<> doAdd();
    QCoro::Task<> doRemark();
    QCoro::Task<> doRemove();
    QCoro::Task<> doCall(bool video);

Q_SIGNALS:
    void changed();
    // The page is to close (it was pushed).
    void closeRequested();

private:
    void start();
    void present();
    void closeUnlessEmbedded();

    // Kept only for the getter; the values in use are the copies made by setArgs.
    PersonPageArgs *m_args = nullptr;
    // The sole source of `m_view`; follow a change with present().
    person::Inputs m_in;
    // Parallel to the labels in `m_in.actions`, index by index.
    std::vector<PersonAction> m_actions;
    // Called after the person is removed while embedded; a pushed page emits closeRequested
    // instead.
    std::function<void()> m_onClosed;
    bool m_embedded = false;
    // Set by the first start and never reset, so later id changes restart the watches.
    bool m_started = false;
    person::View m_view;
};

} // namespace velmora
