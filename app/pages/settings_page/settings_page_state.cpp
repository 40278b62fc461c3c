/*
 * Builds the settings page's sections from one static table, opens the page or route behind a row,
 * and runs the sign-out. The table is filtered by the routes that exist and put into the current
 * language; refresh() does this again on an update state or locale change and notifies only if the
 * result differs. A row is opened by its key, which is looked up in the same table, so display and
 * action share one source. The general settings state below works the same way, with summaries
 * taken from the stored settings.
 */
#include "pages/settings_page/settings_page_state.h"

#include "core/config/app_config.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "state/settings/settings_labels.h"
#include "state/updates/update_state.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

// The strings are literals the table only points to. Titles and icons hold non-ASCII text and must
// be read as UTF-8; keys are plain ASCII and are compared as Latin-1.
struct RowEntry {
    const char *key;
    const char *zh;
    const char *en;
    const char *icon;
    SettingsRowTarget::Kind kind;
    // A route path or a page's name; empty while the row's page has not landed.
    const char *target;
};
struct SectionEntry {
    const char *zh;
    const char *en;
    std::vector<RowEntry> rows;
};

using Kind = SettingsRowTarget::Kind;

const std::vector<SectionEntry> &sectionTable()
{
    // Built on the first call and kept until the program ends, which is why rowEntry() may return
    // pointers into it.
    static const std::vector<SectionEntry> table{
        {"账号与隐私",
         "Account & privacy",
         // Above this page, like the page itself (a route would open under it).
         {{"security", "账号与安全", "Account and security", "⛨", Kind::Page, "account-security"},
          {"privacy", "隐私", "Privacy", "⚿", Kind::Page, "friend-privacy"},
          {"privacy-center", "隐私中心与个人信息清单", "Privacy center and disclosures", "ⓘ", Kind::Page,
           "privacy-center"},
          {"delete-account", "注销账号", "Delete account", "✕", Kind::Page, "delete-account"},
          {"profile", "个人资料", "Profile", "☺", Kind::Page, "profile"}}},
        {"消息与聊天",
         "Messages & chats",
         {{"notifications", "新消息通知", "New message notifications", "✉", Kind::Page,
           "notification-settings"},
          {"transfer", "聊天记录迁移", "Transfer chat history", "⇄", Kind::Page, "chat-transfer"}}},
        {"应用",
         "App",
         {{"general", "通用", "General", "☰", Kind::Page, "general-settings"},
          {"legal", "用户协议与隐私政策", "Terms and privacy policy", "§", Kind::Route, "/legal"},
          {"about", "关于栖木邻里", "About Qimu Linli", "ⓘ", Kind::Page, "about"}}},
    };
    return table;
}

// Null for an unknown key. Keys have to be unique across all sections, since the first match wins.
const RowEntry *rowEntry(const QString &key)
{
    for (const SectionEntry &s : sectionTable()) {
        for (const RowEntry &r : s.rows) {
            if (key == QLatin1String(r.key))
                return &r;
        }
    }
    return nullptr;
}

} // namespace

QString aboutRowValue(const UpdateState &update)
{
    // The version gives way to the badge: aboutRowBadge() tests the same condition the other way
    // round, so the row does not show both.
    return update.available() ? QString() : appVersion();
}

QString aboutRowBadge(const UpdateState &update)
{
    return update.available() ? QStringLiteral("New") : QString();
}

std::optional<SettingsRowTarget> settingsRowTarget(const QString &key)
{
    const RowEntry *r = rowEntry(key);
    // An empty target is a string that starts with its terminator, so such a row is treated like
    // an unknown key.
    if (!r || !*r->target)
        return std::nullopt;
    return SettingsRowTarget{r->kind, QString::fromUtf8(r->target)};
}

QList<SettingsSectionValue> settingsSections(const std::function<bool(const QString &)> &hasRoute,
                                             const UpdateState &update)
{
    const bool zh = appShowsChinese();
    QList<SettingsSectionValue> out;
    for (const SectionEntry &s : sectionTable()) {
        SettingsSectionValue section;
        section.caption = QString::fromUtf8(zh ? s.zh : s.en);
        for (const RowEntry &r : s.rows) {
            const QString target = QString::fromUtf8(r.target);
            // Only route rows are checked against the router; page names are taken as they are. If
            // "/legal" is not registered, or no check is given, the last section keeps just
            // General and About.
            if (target.isEmpty() || (r.kind == Kind::Route && !(hasRoute && hasRoute(target))))
                continue;
            SettingsRowValue row;
            row.key = QString::fromLatin1(r.key);
            row.title = QString::fromUtf8(zh ? r.zh : r.en);
            row.icon = QString::fromUtf8(r.icon);
            if (row.key == QLatin1String("about")) {
                row.value = aboutRowValue(update);
                row.badge = aboutRowBadge(update);
            }
            section.rows.append(row);
        }
        // A section whose rows were all dropped is left out, so no caption stands alone.
        if (!section.rows.isEmpty())
            out.append(section);
    }
    return out;
}

QCoro::Task<bool> runSignOut(ViewContext context, std::function<QCoro::Task<>()> signOut)
{
    // Named first: GCC 12 destroys prvalue arguments of a coroutine call inside co_await twice.
    QString label = localizedPick("退出登录", "Sign out");
    QString message = localizedPick("退出后将不再接收此账号的消息和来电。",
                                    "You will stop receiving messages and calls for this account.");
    // Copies the label, so it must come before the next line, which moves the label away.
    ConfirmOptions options{true, label};
    const bool confirmed = co_await showConfirm(context, std::move(label), std::move(message), std::move(options));
    // The view may have gone while the dialog was open; then nothing is signed out and the answer
    // is false, as for a refusal.
    if (!confirmed || !context.mounted())
        co_return false;
    // Popping may destroy the page that started this, so what follows relies on the coroutine's
    // own parameters and not on the page.
    if (Navigator *navigator = context.navigator())
        navigator->popToRoot();
    // Not awaited: the router leaves for sign-in once the session is gone, and the session
    // ends locally whatever the service answers.
    (void)signOut();
    // True means the sign-out was confirmed and started, not that it has finished.
    co_return true;
}

SettingsPageState::SettingsPageState(QObject *parent) : PageState(parent)
{
    start();
}

SettingsPageState::SettingsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void SettingsPageState::start()
{
    listen(updateProvider, [this](const UpdateState &) { refresh(); });
    // Titles and captions are stored in one language, so a locale change rebuilds them.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &SettingsPageState::refresh);
    refresh();
}

void SettingsPageState::refresh()
{
    const std::shared_ptr<Router> router = read(routerProvider);
    // Capturing the local router by reference is fine because the check is used only during this
    // call. Without a router the route rows are dropped.
    auto next = settingsSections([&router](const QString &path) { return router && router->hasRoute(path); },
                                 read(updateProvider));
    // Many update states give the same rows, and this comparison keeps them from rebuilding the
    // view.
    if (next == m_sections)
        return;
    m_sections = std::move(next);
    emit changed();
}

void SettingsPageState::open(const QString &key)
{
    const std::optional<SettingsRowTarget> target = settingsRowTarget(key);
    if (!target)
        return;
    // Routes go through the router, while named pages are pushed from this page's own context and
    // so open above it.
    if (target->kind == SettingsRowTarget::Route) {
        if (const std::shared_ptr<Router> router = read(routerProvider))
            router->push(target->target);
        return;
    }
    (void)pushNamedPage(ViewContext::of(*this), target->target);
}

void SettingsPageState::signOut()
{
    // The lambda holds the container and not this page, because runSignOut() pops to the root
    // before calling it. The container has to outlive the dialog.
    ProviderContainer *c = &container();
    (void)runSignOut(ViewContext::of(*this), [c] { return c->notifier(sessionProvider)->signOut(); });
}

GeneralSettingsPageState::GeneralSettingsPageState(QObject *parent) : PageState(parent)
{
    start();
}

GeneralSettingsPageState::GeneralSettingsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void GeneralSettingsPageState::start()
{
    // Shared by both listeners and the first fill. It reads the settings afresh each time, so it
    // also serves the locale change, which brings no settings with it.
    auto show = [this] {
        const AppSettings s = read(settingsProvider);
        QString appearance = appearanceSummary(s, appShowsChinese());
        QString language = languageChoice(s);
        if (appearance == m_appearance && language == m_language)
            return;
        m_appearance = std::move(appearance);
        m_language = std::move(language);
        emit changed();
    };
    listen(settingsProvider, [show](const AppSettings &) { show(); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this, show] {
        show();
        emit changed(); // the option labels follow the language too
    });
    show();
}

ChoiceList GeneralSettingsPageState::languageOptions() const
{
    ChoiceList out;
    // The namespace is spelled out because this method hides the free function of the same name.
    for (const LanguageOption &o : velmora::languageOptions(appShowsChinese())) {
        ChoiceValue choice;
        choice.value = o.code;
        choice.label = o.label;
        out.append(std::move(choice));
    }
    return out;
}

void GeneralSettingsPageState::setLanguage(const QString &code)
{
    // An empty code means no fixed language and is passed on as nullopt, not as an empty locale
    // name.
    notifier(settingsProvider)->setLocale(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void GeneralSettingsPageState::openAppearance()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("appearance"));
}

} // namespace velmora
