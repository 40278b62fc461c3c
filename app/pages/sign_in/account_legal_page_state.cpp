/*
 * Feeds the page that shows the two legal documents held in the security policy. Starting
 * subscribes to the policy provider and keeps its latest value; loading, failure, version and both
 * documents are derived from that one value on each read, so a single changed signal refreshes
 * them all. A retry only invalidates the provider, and the result comes back through the same
 * subscription.
 */
#include "pages/sign_in/account_legal_page_state.h"

#include "core/api/api_error_text.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/sign_in/sign_in_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/account_security.h"
#include "ui/page_state.h"


namespace velmora {

AccountLegalPageState::AccountLegalPageState(QObject *parent) : PageState(parent)
{
    start();
}

AccountLegalPageState::AccountLegalPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void AccountLegalPageState::start()
{
    watch(securityPolicyProvider, [this](const AsyncValue<Json> &value) {
        m_policy = value;
        Q_EMIT changed();
    });
    // The titles and error texts are picked by language on each read, so a language switch has to
    // raise changed too.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &AccountLegalPageState::changed);
}

void AccountLegalPageState::setSelected(int value)
{
    // Anything but 1 counts as 0, so 2 or -1 selects the terms.
    value = value == 1 ? 1 : 0;
    if (value == m_selected)
        return;
    m_selected = value;
    Q_EMIT changed();
}

const Json &AccountLegalPageState::legal() const
{
    // Static because the function returns a reference, which must outlive the call when no policy
    // is held.
    static const Json none;
    const Json *policy = m_policy.valueOrNull();
    return policy ? jsonField(*policy, "legal") : none;
}

bool AccountLegalPageState::failed() const
{
    // A policy without its legal texts cannot be shown either.
    return (m_policy.hasError() && !m_policy.hasValue()) || (m_policy.hasValue() && !legal().is_object());
}

QString AccountLegalPageState::errorText() const
{
    if (m_policy.hasError() && !m_policy.hasValue())
        return apiErrorText(m_policy.error());
    return localizedPick(QStringLiteral("暂时无法显示协议内容"),
                         QStringLiteral("The terms can't be shown right now."));
}

QString AccountLegalPageState::version() const
{
    return jsonText(jsonField(legal(), "version"));
}

ChoiceList AccountLegalPageState::documents() const
{
    return {makeChoice(0, localizedPick("用户协议", "Terms of service")),
            makeChoice(1, localizedPick("隐私政策", "Privacy policy"))};
}

QList<LegalParagraphValue> AccountLegalPageState::document(const char *kind) const
{
    QList<LegalParagraphValue> list;
    for (const sign_in::Paragraph &p : sign_in::legalParagraphs(jsonText(jsonField(legal(), kind))))
        list.append({p.heading, p.body});
    return list;
}

void AccountLegalPageState::back()
{
    // With nothing to pop, for example when the page was opened directly, the sign-in page is the
    // way out.
    const auto router = read(routerProvider);
    if (!router->pop())
        router->go(QStringLiteral("/sign-in"));
}

void AccountLegalPageState::retry()
{
    invalidate(securityPolicyProvider);
}

} // namespace velmora
