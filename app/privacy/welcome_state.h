#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class PrivacyConsent;

// The policy documents a reader can open, as rows of (key, title).
class PolicyDocumentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(PolicyDocuments)

public:
    enum Roles { KeyRole = Qt::UserRole + 1, TitleRole };
    Q_ENUM(Roles)

    explicit PolicyDocumentsModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

// The consent screen: its heading by the stored decision, the error line under the documents,
// and the two decisions, one at a time.
class WelcomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::PrivacyConsent *consent READ consent WRITE setConsent NOTIFY consentChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY consentChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY consentChanged)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit WelcomeState(QObject *parent = nullptr);
    ~WelcomeState() override;

    PrivacyConsent *consent() const { return m_consent; }
    void setConsent(PrivacyConsent *consent);

    QString heading() const;
    QString summary() const;
    QString footer() const;
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

    // The contact for personal-information questions (a build setting).
    static QString contactEmail();

Q_SIGNALS:
    void consentChanged();
    void changed();

private:
    QCoro::Task<> decide(bool accepting);

    QPointer<PrivacyConsent> m_consent;
    QMetaObject::Connection m_consentChanged;
    QString m_error;
    bool m_busy = false;
};

} // namespace velmora
