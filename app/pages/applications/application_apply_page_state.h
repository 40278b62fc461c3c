#pragma once

// Applying for an application: the prerequisites from "bootstrap", the name, description and
// an optional avatar, then "create" and on to the new application's management page. A create
// whose outcome is unsettled is kept and sent again with its "request_key" while the name,
// description and avatar stay as they were, so a lost answer never makes two applications.

#include "core/json/json.h"
#include "data/application_command.h"
#include "ui/page_state.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

class ApplicationApplyPageState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // 0 nothing yet, 1 verification missing, 2 creation refused, 3 the form.
    Q_PROPERTY(int view READ view NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(double avatarAnnexId READ avatarAnnexNumber NOTIFY changed)
    // The uploaded avatar as a data address, empty before one.
    Q_PROPERTY(QString avatarPreview READ avatarPreview NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
public:
    explicit ApplicationApplyPageState(QObject *parent = nullptr);
    explicit ApplicationApplyPageState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    bool loaded() const { return m_loaded; }
    int view() const;
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    std::int64_t avatarAnnexId() const { return m_avatarAnnex; }
    double avatarAnnexNumber() const { return double(m_avatarAnnex); }
    QString avatarPreview() const;
    bool canCreate() const { return !busy() && m_name.trimmed().size() >= 2; }
    const std::optional<ApplicationCommand> &keptCreate() const { return m_create; }

    Q_INVOKABLE void loadBootstrap();
    Q_INVOKABLE void pickAvatar();
    Q_INVOKABLE void create();

Q_SIGNALS:
    void changed();
    // The application exists: the page closes, then the router shows `location`.
    void created(const QString &location);

private:
    QCoro::Task<> doLoad();
    QCoro::Task<> doPick();
    QCoro::Task<> doCreate();

    bool m_started = false;
    bool m_loaded = false;
    Json m_boot = Json::object();
    QString m_name;
    QString m_description;
    std::int64_t m_avatarAnnex = 0;
    QByteArray m_avatarBytes;
    std::optional<ApplicationCommand> m_create;
};

} // namespace velmora
