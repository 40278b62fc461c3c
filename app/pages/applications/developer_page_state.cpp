/*
 * Holds the state behind an application's developer settings and the form behind its service app
 * dialog. A load fetches the management record first and, when that record is locked, the
 * integration and the app list; the answers fill the editable fields, and showRows turns them into
 * the two table models. Commands send bodies built from this state through submit(), and their
 * completions load again, so the page ends on what the service reports. The one-time secrets come
 * from command answers alone and are untouched by loading. The application id must be set before
 * start() runs the first load.
 */
#include "pages/applications/developer_page_state.h"

#include "core/api/api_client.h"
#include "data/application_command.h"
#include "data/applications_repository.h"
#include "l10n/localized_pick.h"
#include "state/applications.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace velmora {

namespace {

// A fixed six dots whatever the secret's length, so the masked text does not reveal how long it
// is.
const QString kMask = QStringLiteral("••••••");

// Overwritten before it is let go, so the text does not linger in freed memory.
void wipeSecret(QString &secret)
{
    secret.fill(QChar(u'\0'));
    secret.clear();
}

// Strict about type: JSON true alone counts. A number 1, the text "true", another type or an
// absent record all give false, and get<bool>() is reached only once the value is known to be a
// boolean, since it throws on other types.
bool isTrueFlag(const std::optional<Json> &record, const char *key)
{
    if (!record)
        return false;
    const Json &value = jsonField(*record, key);
    return value.is_boolean() && value.get<bool>();
}

// One item per line for a multi-line text field: ["a", "b"] becomes "a\nb". Anything but an array
// gives an empty text.
QString linesOf(const Json &value)
{
    QStringList lines;
    if (value.is_array())
        for (const Json &item : value)
            lines << jsonText(item);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The form is built from m_app, not from the parameter, which has already been moved from. This
// relies on m_app being declared before m_form in the class, as members are initialised in
// declaration order. Without an app the form starts from an empty object.
ServiceAppDialogState::ServiceAppDialogState(std::optional<Json> app, QObject *parent)
    : QObject(parent), m_app(std::move(app)), m_form(applications::serviceAppForm(m_app ? *m_app : Json::object()))
{
}

QString ServiceAppDialogState::title() const
{
    return m_app ? localizedPick("编辑应用", "Edit app") : localizedPick("登记应用", "Register app");
}

// Like the other setters here, returns early on an equal value, so a two-way binding that writes
// back what it just read does not set off another round of notifications. The signal also makes
// the page read `valid` again.
void ServiceAppDialogState::setName(const QString &text)
{
    if (m_form.name == text)
        return;
    m_form.name = text;
    Q_EMIT changed();
}

void ServiceAppDialogState::setRedirects(const QString &text)
{
    if (m_form.redirects == text)
        return;
    m_form.redirects = text;
    Q_EMIT changed();
}

void ServiceAppDialogState::setUnionEnabled(bool on)
{
    if (m_form.unionEnabled == on)
        return;
    m_form.unionEnabled = on;
    Q_EMIT changed();
}

void ServiceAppDialogState::setMembershipEnabled(bool on)
{
    if (m_form.membershipEnabled == on)
        return;
    m_form.membershipEnabled = on;
    Q_EMIT changed();
}

void ServiceAppDialogState::setAndroidPackage(const QString &text)
{
    if (m_form.androidPackage == text)
        return;
    m_form.androidPackage = text;
    Q_EMIT changed();
}

void ServiceAppDialogState::setPrints(const QString &text)
{
    if (m_form.prints == text)
        return;
    m_form.prints = text;
    Q_EMIT changed();
}

// An invalid form leaves the dialog open and m_done unset, so the user can correct it and save
// again. Once m_done is set, neither save() nor cancel() emits again: finished() comes at most
// once per dialog, even if a dismissal follows the save.
void ServiceAppDialogState::save()
{
    if (m_done || !valid())
        return;
    m_done = true;
    Q_EMIT finished(true);
}

void ServiceAppDialogState::cancel()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT finished(false);
}

DeveloperState::DeveloperState(QObject *parent)
    : ApplicationState(parent), m_apps(new TeamRowsModel(this)), m_events(new TeamRowsModel(this))
{
    // `allowed` depends on the base class's running(), but its property notifies through
    // changed(). Without this forwarding, buttons would keep their old enabled state when a
    // command starts or ends. Both constructors need it.
    connect(this, &ApplicationState::commandChanged, this, &DeveloperState::changed);
}

DeveloperState::DeveloperState(ProviderContainer &container, QObject *parent)
    : ApplicationState(container, parent), m_apps(new TeamRowsModel(this)), m_events(new TeamRowsModel(this))
{
    connect(this, &ApplicationState::commandChanged, this, &DeveloperState::changed);
}

DeveloperState::~DeveloperState()
{
    wipeSecret(m_appSecret);
    wipeSecret(m_callbackSecret);
}

void DeveloperState::start()
{
    // The listener and the first load are set up once, even if start() is called again after
    // componentComplete().
    if (m_started)
        return;
    m_started = true;
    // Another signed-in user never sees this user's secrets or settings.
    m_userId = read(userIdProvider);
    // The user is read before listening, so that a notification carrying the same user can be told
    // from a real change and ignored. On a change the secrets and the notice go first, before the
    // new load begins.
    listen(userIdProvider, [this](const std::optional<qint64> &user) {
        if (user == m_userId)
            return;
        m_userId = user;
        forgetSecrets();
        m_notice.clear();
        load();
    });
    load();
}

// Only stores the id; no request is made here. The next load or command uses whatever id is held
// then.
void DeveloperState::setApplicationId(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    Q_EMIT changed();
}

// Reads the same flag that doLoad uses to decide whether to fetch the integration and the apps, so
// the sections appear exactly when those requests belong to the record.
bool DeveloperState::certified() const
{
    return isTrueFlag(m_management, "identity_locked");
}

// Prefers the integration's app_id and falls back to the management record's public_id when the
// integration is absent or its id is empty. Before the first load the result is empty.
QString DeveloperState::appId() const
{
    if (m_integration) {
        const QString id = jsonText(jsonField(*m_integration, "app_id"));
        if (!id.isEmpty())
            return id;
    }
    return m_management ? jsonText(jsonField(*m_management, "public_id")) : QString();
}

// Takes only the host from the API client's base URL; the scheme is fixed to https. The path must
// bring its own leading slash.
QString DeveloperState::endpoint(const char *path) const
{
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const QString host = repository ? repository->client().baseUrl().host() : QString();
    return QStringLiteral("https://") + host + QLatin1String(path);
}

QString DeveloperState::tokenEndpoint() const
{
    return endpoint("/qel_service/developer/token");
}

QString DeveloperState::discoveryEndpoint() const
{
    return endpoint("/.well-known/openid-configuration");
}

QString DeveloperState::membershipEndpoint() const
{
    return endpoint("/qel_service/developer/membership");
}

QString DeveloperState::appSecretLabel() const
{
    return isTrueFlag(m_integration, "has_app_secret") ? localizedPick("更换 AppSecret", "Rotate AppSecret")
                                                       : localizedPick("生成 AppSecret", "Generate AppSecret");
}

// Empty when no secret is held, rather than the mask, so dots on the page mean there is something
// to show or copy.
QString DeveloperState::appSecretText() const
{
    if (m_appSecret.isEmpty())
        return {};
    return m_appSecretShown ? m_appSecret : kMask;
}

QString DeveloperState::callbackSecretText() const
{
    if (m_callbackSecret.isEmpty())
        return {};
    return m_callbackSecretShown ? m_callbackSecret : kMask;
}

// The fields notify through fieldsChanged(), apart from changed(), so that the start of a load or
// a command's progress does not make the page write the inputs again. Edits live here until saved,
// and a successful load of a certified application replaces them.
void DeveloperState::setAllowlist(const QString &text)
{
    if (m_allowlist == text)
        return;
    m_allowlist = text;
    Q_EMIT fieldsChanged();
}

void DeveloperState::setCallbackUrl(const QString &text)
{
    if (m_callbackUrl == text)
        return;
    m_callbackUrl = text;
    Q_EMIT fieldsChanged();
}

void DeveloperState::setCallbackEnabled(bool on)
{
    if (m_callbackEnabled == on)
        return;
    m_callbackEnabled = on;
    Q_EMIT fieldsChanged();
}

// Goes by the last loaded integration, not by whether a secret is held here: an existing secret
// can be rotated long after its one-time text is gone.
bool DeveloperState::canRotateCallbackSecret() const
{
    return isTrueFlag(m_integration, "has_callback_secret");
}

bool DeveloperState::canRegisterApp() const
{
    const Json &limit = m_services ? jsonField(*m_services, "limit") : Json();
    // A missing limit counts as 20. With a limit of 3, two listed apps still allow another, while
    // three do not.
    const std::int64_t most = limit.is_null() ? 20 : jsonInt(limit);
    return allowed() && std::int64_t(m_appList.size()) < most;
}

// The shown flags are reset along with the texts, so the next secret to arrive starts masked.
void DeveloperState::forgetSecrets()
{
    wipeSecret(m_appSecret);
    wipeSecret(m_callbackSecret);
    m_appSecretShown = false;
    m_callbackSecretShown = false;
    Q_EMIT secretsChanged();
}

void DeveloperState::showRows()
{
    const bool chinese = appShowsChinese();
    std::vector<TeamRow> apps;
    // The row number equals the app's index in m_appList, which is what saveApp() and toggleApp()
    // take. Skipping or sorting entries here would make those act on the wrong app.
    qint64 row = 0;
    for (const Json &app : m_appList) {
        // Any state other than "active" is shown as disabled, the same test doToggleApp() uses to
        // pick the new state.
        const bool active = jsonText(jsonField(app, "state")) == QLatin1String("active");
        apps.push_back(TeamRow{row++, jsonText(jsonField(app, "name")), applications::appSummary(app, chinese), {},
                               active ? localizedPick(chinese, "已启用", "Active") : localizedPick(chinese, "已停用", "Disabled"),
                               active, true});
    }
    m_apps->setRows(std::move(apps));
    std::vector<TeamRow> events;
    // Events are numbered from 0 again, independently of the apps. An event with attempts "3" and
    // last_error "timeout" reads "3 attempts · timeout" in English. Without an integration the
    // model is emptied.
    row = 0;
    if (m_integration)
        for (const Json &event : castJsonMaps(jsonField(*m_integration, "events")))
            events.push_back(TeamRow{row++, jsonText(jsonField(event, "event_id")),
                                     jsonText(jsonField(event, "attempts")) + QLatin1Char(' ') +
                                         localizedPick(chinese, "次尝试", "attempts") + QStringLiteral(" · ") +
                                         jsonText(jsonField(event, "last_error")),
                                     {}, jsonText(jsonField(event, "state")), false, false});
    m_events->setRows(std::move(events));
}

// Starts the coroutine and drops its task: a QCoro task begins at once and carries on without its
// handle. The outcome shows through `loading` and the error, not through a return value.
void DeveloperState::load()
{
    (void)doLoad();
}

QCoro::Task<> DeveloperState::doLoad()
{
    // Set before the first await, so allowed() is false from the moment the load begins and
    // commands that check it hold back until it ends.
    m_loading = true;
    setError(nullptr);
    Q_EMIT changed();
    // The page may be destroyed while a request is pending. After each await, members are reached
    // only through this pointer and only once it is checked; `query` and the answers live in the
    // coroutine frame and need no such check.
    const QPointer<DeveloperState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const Json query{{"id", applications::managementIdValue(m_id)}};
    try {
        // Asked first and alone, because its flag decides whether the other two requests are made
        // at all.
        auto managing = repository->get(QStringLiteral("manage"), query);
        const Json management = co_await std::move(managing);
        const Json &locked = jsonField(management, "identity_locked");
        if (!(locked.is_boolean() && locked.get<bool>())) {
            if (!self || !self->mounted())
                co_return;
            self->m_management = management;
            // With no integration, appId() falls back to the public id and showRows() leaves the
            // events empty.
            self->m_integration.reset();
        } else {
            auto integrating = repository->get(QStringLiteral("integration"), query);
            const Json integration = co_await std::move(integrating);
            auto listing = repository->get(QStringLiteral("apps"), query);
            const Json services = co_await std::move(listing);
            if (!self || !self->mounted())
                co_return;
            // Members are assigned only after all three answers are in. If one request fails, the
            // earlier records and the user's edits stay as they were, instead of mixing old and
            // new.
            self->m_management = management;
            self->m_integration = integration;
            self->m_services = services;
            self->m_appList = castJsonMaps(jsonField(services, "list"));
            self->m_allowlist = linesOf(jsonField(integration, "ip_allowlist"));
            self->m_callbackUrl = jsonText(jsonField(integration, "callback_url"));
            const Json &enabled = jsonField(integration, "callback_enabled");
            self->m_callbackEnabled = enabled.is_boolean() && enabled.get<bool>();
            Q_EMIT self->fieldsChanged();
        }
    } catch (...) {
        if (!self || !self->mounted())
            co_return;
        self->setError(std::current_exception());
    }
    // The rows come first and the loading flag next, so that by the time changed() is emitted,
    // `hasEvents` and `allowed` already give their new values to the bindings that read them.
    self->showRows();
    self->m_loading = false;
    Q_EMIT self->changed();
}

// Both the settings save and the AppSecret rotation build their body here, from the fields as they
// stand at that moment, unsaved edits included. An absent integration is passed as an empty
// object.
Json DeveloperState::integrationBody(bool rotateApp, bool rotateSecret) const
{
    return applications::integrationBody(m_id, m_integration ? *m_integration : Json::object(), m_allowlist,
                                         m_callbackUrl, m_callbackEnabled, rotateApp, rotateSecret);
}

void DeveloperState::saveIntegration(bool rotate)
{
    (void)doSaveIntegration(rotate);
}

QCoro::Task<> DeveloperState::doSaveIntegration(bool rotate)
{
    if (!allowed())
        co_return;
    const QPointer<DeveloperState> self(this);
    if (rotate) {
        // The live signing secret stops working the moment a new one is issued.
        auto asking = showConfirm(ViewContext::of(*this), localizedPick("更换", "Rotate"),
                                  localizedPick("更换后，当前回调签名密钥立即失效，服务器需改用新密钥验签。",
                                                "The current callback signing secret stops working at once; your "
                                                "server must verify with the new one."),
                                  ConfirmOptions{true});
        const bool confirmed = co_await std::move(asking);
        // The page can go away while the question is open, so the pointer is checked before any
        // member is used. Declining leaves everything unchanged.
        if (!confirmed || !self || !self->mounted())
            co_return;
    }
    // The captured pointer belongs to the closure, not to the coroutine's frame, so it is read
    // only before the await at the end.
    Completion saved = [self](Json answer) -> QCoro::Task<> {
        if (!self)
            co_return;
        // The old secret is overwritten before the answer's takes its place, and the new one
        // starts masked. This happens on every save, with or without rotation.
        wipeSecret(self->m_callbackSecret);
        self->m_callbackSecret = jsonText(jsonField(answer, "secret"));
        self->m_callbackSecretShown = false;
        const Json &replayed = jsonField(answer, "replayed");
        self->m_notice = replayed.is_boolean() && replayed.get<bool>()
                             ? localizedPick("设置已保存；回调密钥不能再次显示，需要时可更换。",
                                             "Settings saved. Rotate the callback secret if its one-time response was lost.")
                             : localizedPick("开发设置已保存", "Developer settings saved");
        Q_EMIT self->secretsChanged();
        Q_EMIT self->changed();
        // Loading comes last. It changes neither the secret nor the notice, so both outlive the
        // refresh, while flags such as has_callback_secret are brought up to date.
        auto loading = self->doLoad();
        co_await std::move(loading);
    };
    auto submitting = submit(QStringLiteral("integration_save"), integrationBody(false, rotate), std::move(saved));
    co_await std::move(submitting);
}

void DeveloperState::rotateAppSecret()
{
    (void)doRotateAppSecret();
}

QCoro::Task<> DeveloperState::doRotateAppSecret()
{
    if (!allowed())
        co_return;
    const QPointer<DeveloperState> self(this);
    // The first generation has nothing to invalidate, so it goes ahead without a question.
    if (isTrueFlag(m_integration, "has_app_secret")) {
        // Replacing ends the live AppSecret at once, and the collector with it.
        auto asking = showConfirm(ViewContext::of(*this), localizedPick("更换", "Rotate"),
                                  localizedPick("更换后，当前 AppSecret 立即失效，采集程序需改用新密钥。",
                                                "The current AppSecret stops working at once; the collector must use "
                                                "the new one."),
                                  ConfirmOptions{true});
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self || !self->mounted())
            co_return;
    }
    Completion rotated = [self](Json answer) -> QCoro::Task<> {
        if (!self)
            co_return;
        wipeSecret(self->m_appSecret);
        self->m_appSecret = jsonText(jsonField(answer, "app_secret"));
        self->m_appSecretShown = false;
        // An answer without a secret means its text cannot be had again, and the notice points to
        // rotating. When one did arrive, an earlier notice is cleared.
        self->m_notice = self->m_appSecret.isEmpty()
                             ? localizedPick("AppSecret 已经生成，密钥无法再次显示。请更换后再保存新密钥。",
                                             "Already generated. Rotate AppSecret to obtain a new one.")
                             : QString();
        Q_EMIT self->secretsChanged();
        Q_EMIT self->changed();
        auto loading = self->doLoad();
        co_await std::move(loading);
    };
    auto submitting = submit(QStringLiteral("integration_save"), integrationBody(true, false), std::move(rotated));
    co_await std::move(submitting);
}

// A negative row opens an empty form, while a row past the end is ignored. Just one dialog may be
// open at a time. The app is copied into the dialog, so a load that replaces m_appList does not
// change what is being edited.
void DeveloperState::saveApp(int row)
{
    if (m_dialog || !allowed())
        return;
    std::optional<Json> app;
    if (row >= 0) {
        if (row >= int(m_appList.size()))
            return;
        app = m_appList[size_t(row)];
    }
    m_dialog = new ServiceAppDialogState(std::move(app), this);
    connect(m_dialog, &ServiceAppDialogState::finished, this, &DeveloperState::finishAppDialog);
    Q_EMIT appDialogChanged();
}

void DeveloperState::finishAppDialog(bool saved)
{
    ServiceAppDialogState *dialog = m_dialog;
    if (!dialog)
        return;
    // Cleared before anything else, so the page lets go of the dialog and a second call finds
    // nothing to do. Deletion is deferred because this slot runs inside the dialog's own
    // finished() signal, which also keeps the dialog readable for the lines below.
    m_dialog = nullptr;
    Q_EMIT appDialogChanged();
    dialog->deleteLater();
    if (!saved)
        return;
    const Json result = dialog->result();
    Json body{{"id", applications::managementIdValue(m_id)}};
    for (auto it = result.begin(); it != result.end(); ++it)
        body[it.key()] = it.value();
    // Only an edit names an existing app and the version it was opened with; a registration sends
    // neither. Written after the form's values, these two win over equal keys in the result.
    if (const std::optional<Json> &app = dialog->app()) {
        body["client_id"] = jsonText(jsonField(*app, "client_id")).toStdString();
        body["version"] = jsonInt(jsonField(*app, "version"));
    }
    const QPointer<DeveloperState> self(this);
    Completion reload = [self](Json) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->doLoad();
        co_await std::move(loading);
    };
    (void)submit(QStringLiteral("app_save"), std::move(body), std::move(reload));
}

// Passes the app itself rather than its row, because a load finishing while the question is open
// may replace m_appList and make the index point elsewhere.
void DeveloperState::toggleApp(int row)
{
    if (row < 0 || row >= int(m_appList.size()))
        return;
    (void)doToggleApp(m_appList[size_t(row)]);
}

QCoro::Task<> DeveloperState::doToggleApp(Json app)
{
    if (!allowed())
        co_return;
    const bool active = jsonText(jsonField(app, "state")) == QLatin1String("active");
    const QPointer<DeveloperState> self(this);
    // Only disabling asks first, as it cuts off signed-in users; enabling is sent straight away.
    if (active) {
        auto asking = showConfirm(ViewContext::of(*this), localizedPick("停用", "Disable"),
                                  localizedPick("停用后，该应用已签发的授权码与访问令牌立即失效，用户将无法继续登录。",
                                                "Disabling immediately invalidates the app’s issued codes and access "
                                                "tokens; users can no longer sign in."),
                                  ConfirmOptions{true});
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self || !self->mounted())
            co_return;
    }
    Completion reload = [self](Json) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->doLoad();
        co_await std::move(loading);
    };
    // The new state is the opposite of the one read before the question: "active" sends
    // "disabled", and any other state sends "active". The version is that of the copied app.
    auto submitting = submit(QStringLiteral("app_state"),
                             Json{{"id", applications::managementIdValue(m_id)},
                                  {"client_id", jsonText(jsonField(app, "client_id")).toStdString()},
                                  {"state", active ? "disabled" : "active"},
                                  {"version", jsonInt(jsonField(app, "version"))}},
                             std::move(reload));
    co_await std::move(submitting);
}

// Only switches between text and mask. The secret stays held and can be shown again, unlike after
// hideAppSecret().
void DeveloperState::showAppSecret(bool shown)
{
    if (m_appSecretShown == shown)
        return;
    m_appSecretShown = shown;
    Q_EMIT secretsChanged();
}

void DeveloperState::showCallbackSecret(bool shown)
{
    if (m_callbackSecretShown == shown)
        return;
    m_callbackSecretShown = shown;
    Q_EMIT secretsChanged();
}

// Receives the held secret, not the displayed text, so copying works while it is masked and leaves
// the shown flag alone. With nothing held there is neither a copy nor a toast.
void DeveloperState::copySecret(const QString &secret, const QString &toast)
{
    if (secret.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(secret);
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(toast);
}

void DeveloperState::copyAppSecret()
{
    copySecret(m_appSecret, localizedPick("已复制 AppSecret", "AppSecret copied"));
}

void DeveloperState::copyCallbackSecret()
{
    copySecret(m_callbackSecret, localizedPick("已复制", "Copied"));
}

// Drops the secret for good instead of masking it. No later load brings it back; obtaining one
// again takes a rotation.
void DeveloperState::hideAppSecret()
{
    wipeSecret(m_appSecret);
    m_appSecretShown = false;
    Q_EMIT secretsChanged();
}

void DeveloperState::hideCallbackSecret()
{
    wipeSecret(m_callbackSecret);
    m_callbackSecretShown = false;
    Q_EMIT secretsChanged();
}

} // namespace velmora
