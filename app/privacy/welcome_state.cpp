/*
 * Feeds the consent screen: a list model over the fixed policy documents, and a state object with
 * the texts and the two decisions. A decision goes through decide, which marks the screen busy,
 * awaits PrivacyConsent and ends in either a cleared or a new error line. Changes in the consent
 * are passed on as this object's own signal, so bound texts such as the heading are read again.
 */
#include "privacy/welcome_state.h"

#include "kestrio_ui/qel_theme.h"
#include "privacy/privacy_consent.h"

namespace velmora {

PolicyDocumentsModel::PolicyDocumentsModel(QObject *parent) : QAbstractListModel(parent) {}

int PolicyDocumentsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : int(policyDocuments().size());
}

QVariant PolicyDocumentsModel::data(const QModelIndex &index, int role) const
{
    // Refuses rows out of range and indexes of other models, so the table access below stays
    // within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PolicyDocument &document = policyDocuments().at(std::size_t(index.row()));
    switch (role) {
    case KeyRole:
        return document.key;
    case TitleRole:
    case Qt::DisplayRole:
        return document.title;
    default:
        return {};
    }
}

QHash<int, QByteArray> PolicyDocumentsModel::roleNames() const
{
    // Replaces the base class's names, so QML delegates see only "key" and "title".
    return {{KeyRole, "key"}, {TitleRole, "title"}};
}

WelcomeState::WelcomeState(QObject *parent) : QObject(parent)
{
    // The consent app has its own look: the kit's default appearance, light or dark as the
    // system is, whatever the signed-in app had chosen before consent was withdrawn.
    if (QelTheme *theme = QelTheme::instance()) {
        theme->setAppearance(QelAppearance{});
        theme->setMode(QelThemeMode::System);
    }
}

WelcomeState::~WelcomeState() = default;

void WelcomeState::setConsent(PrivacyConsent *consent)
{
    if (m_consent == consent)
        return;
    // The old consent must go first, or its changes would still refresh this screen. Before the
    // first consent the handle is empty and this does nothing.
    QObject::disconnect(m_consentChanged);
    m_consent = consent;
    if (consent)
        m_consentChanged = connect(consent, &PrivacyConsent::changed, this, &WelcomeState::changed);
    Q_EMIT consentChanged();
    // Both signals are needed: summary and footer are bound to consentChanged, the heading to
    // changed.
    Q_EMIT changed();
}

QString WelcomeState::heading() const
{
    if (m_consent && m_consent->isDeclined())
        return QStringLiteral("当前为离线阅读模式");
    return QStringLiteral("使用前请了解我们的信息处理规则");
}

QString WelcomeState::summary() const
{
    return m_consent ? m_consent->policy().text(QStringLiteral("summary")) : QString();
}

QString WelcomeState::footer() const
{
    if (!m_consent)
        return {};
    return QStringLiteral("政策版本：") + m_consent->version() + QLatin1Char('\n') +
           QStringLiteral("个人信息保护联系邮箱：") + contactEmail();
}

QString WelcomeState::contactEmail()
{
    return QStringLiteral(VELMORA_PRIVACY_CONTACT);
}

void WelcomeState::accept()
{
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    decide(true);
}

void WelcomeState::decline()
{
    decide(false);
}

// Makes one decision at a time. The busy flag is set before the first wait, so a second click
// meanwhile returns without effect, as does a click with no consent set.
QCoro::Task<> WelcomeState::decide(bool accepting)
{
    if (m_busy || !m_consent)
        co_return;
    QPointer<WelcomeState> self(this);
    QPointer<PrivacyConsent> consent = m_consent;
    // Removes the message of an earlier failure as soon as a new try starts.
    m_error.clear();
    m_busy = true;
    Q_EMIT changed();
    bool failed = false;
    try {
        if (accepting)
            co_await consent->accept();
        else
            co_await consent->decline();
    } catch (...) {
        // Nobody awaits this task, so an exception would go unseen; it becomes the screen's own
        // error text instead.
        failed = true;
    }
    // An accepted consent replaces this screen; nothing is left to update then.
    if (!self)
        co_return;
    // Cleared after failures too, so that the user can try again.
    m_busy = false;
    if (failed)
        m_error = QStringLiteral("无法保存选择，请重试。");
    Q_EMIT changed();
}

} // namespace velmora
