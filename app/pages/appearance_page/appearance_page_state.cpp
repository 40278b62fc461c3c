/*
 * Backs the appearance page and the font size page, with the reset question and the sample chat
 * bubbles. The appearance page keeps no copy of the settings: its getters read settingsProvider,
 * its setters go through the controller, and changes come back as changed(). The font size page
 * instead stores the step and the session's user from its watches, and builds the samples when
 * they are read.
 */
#include "pages/appearance_page/appearance_page_state.h"

#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "state/settings/settings_labels.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <algorithm>

namespace velmora {

QString fontSizeRowValue(int fontStep, bool chinese)
{
    // Only step 1 has a name; for the other steps the row's value stays empty.
    if (fontStep != 1)
        return {};
    return chinese ? QStringLiteral("标准") : QStringLiteral("Standard");
}

// Asks first and returns true only when the reset was carried out; a refusal or a null controller
// gives false. The parameters are taken by value because the coroutine outlives the caller's
// temporaries while the dialog is open.
QCoro::Task<bool> runResetAppearance(ViewContext context, std::shared_ptr<SettingsController> settings)
{
    // Named first: GCC 12 destroys a braced temporary argument of a coroutine call inside
    // co_await twice.
    ConfirmOptions options{false, {}};
    const bool confirmed =
        co_await showConfirm(context, localizedPick("恢复默认", "Reset"),
                             localizedPick("恢复默认主题色、显示与阅读设置？",
                                           "Restore the default theme color and reading options?"),
                             std::move(options));
    if (!confirmed || !settings)
        co_return false;
    settings->resetAppearance();
    co_return true;
}

AppearancePageState::AppearancePageState(QObject *parent) : PageState(parent)
{
    start();
}

AppearancePageState::AppearancePageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void AppearancePageState::start()
{
    // The new settings are not stored here: the signal makes QML call the getters, which read the
    // provider afresh.
    listen(settingsProvider, [this](const AppSettings &) { emit changed(); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &AppearancePageState::changed);
}

std::shared_ptr<SettingsController> AppearancePageState::settings() const
{
    return notifier(settingsProvider);
}

QelAppearanceValue AppearancePageState::appearance() const
{
    return QelAppearanceValue::from(read(settingsProvider).appearance());
}

int AppearancePageState::themeMode() const
{
    return int(read(settingsProvider).themeMode);
}

QColor AppearancePageState::customColor() const
{
    // The seed is a packed ARGB number. fromRgba() keeps its alpha, which the plain QColor
    // constructor for such a number would ignore.
    return QColor::fromRgba(read(settingsProvider).customSeed);
}

bool AppearancePageState::reduceMotion() const
{
    return read(settingsProvider).reduceMotion;
}

bool AppearancePageState::boldText() const
{
    return read(settingsProvider).boldText;
}

bool AppearancePageState::haptics() const
{
    return read(settingsProvider).haptics;
}

QString AppearancePageState::fontSizeValue() const
{
    return fontSizeRowValue(read(settingsProvider).fontStep, appShowsChinese());
}

ChoiceList AppearancePageState::paletteNames() const
{
    // The namespace is needed: inside the class the plain name finds this method, which takes no
    // argument.
    return velmora::paletteNames(appShowsChinese());
}

void AppearancePageState::changeAppearance(const QelAppearanceValue &next)
{
    appearanceChangeToSetters(*settings(), next.toAppearance());
}

void AppearancePageState::setThemeMode(int mode)
{
    // QML passes a plain number, so values outside the enum's range are dropped before the cast.
    if (mode < int(QelThemeMode::System) || mode > int(QelThemeMode::Dark))
        return;
    settings()->setThemeMode(QelThemeMode(mode));
}

void AppearancePageState::setReduceMotion(bool on)
{
    // Names one option only; the struct's other members keep their defaults. The two setters below
    // work the same way.
    settings()->setDisplayOptions({.reduceMotion = on});
}

void AppearancePageState::setBoldText(bool on)
{
    settings()->setDisplayOptions({.boldText = on});
}

void AppearancePageState::setHaptics(bool on)
{
    settings()->setDisplayOptions({.haptics = on});
}

void AppearancePageState::openFontSize()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("font-size"));
}

// Returns at once while the question is open. The result is not needed, since a reset reaches the
// page through the settings listener.
void AppearancePageState::reset()
{
    (void)runResetAppearance(ViewContext::of(*this), settings());
}

FontSizePageState::FontSizePageState(QObject *parent) : PageState(parent)
{
    start();
}

FontSizePageState::FontSizePageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void FontSizePageState::start()
{
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &FontSizePageState::changed);
    watch(settingsProvider, [this](const AppSettings &s) {
        // The watch also fires for other settings; only a different step is worth a signal.
        if (s.fontStep == m_step)
            return;
        m_step = s.fontStep;
        emit changed();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *known = session.valueOrNull();
        // Two cases lead to no user: the session has no value yet, or it has one and nobody is
        // signed in.
        const AppUser *user = known && known->has_value() ? &(*known)->user : nullptr;
        // The substitute id 1 keeps the second sample's sender apart from the others, which use 0.
        m_userId = user ? user->id : 1;
        m_userName = user ? user->name : QString();
        m_userAvatar = user ? user->avatar : QString();
        emit changed();
    });
}

void FontSizePageState::setFontStep(int step)
{
    // m_step is not set here; the new step comes back through the watch in start().
    notifier(settingsProvider)->setFontStep(step);
}

} // namespace velmora

namespace velmora {

ChatEntry FontSizePageState::sampleEntry(int n, bool chinese, qint64 userId)
{
    static const char *const texts[3][2] = {
        {"预览字体大小", "Preview the font size"},
        {"拖动下面的滑块，可设置字体大小", "Drag the slider below to set the font size"},
        {"聊天、通讯录和设置里的字体大小以这里的设置为准，不受系统字号影响。",
         "Your choice applies to text in chats, contacts and settings, independently of the system font size."}};
    // Counts from 1 and is clamped to the three texts: 0 gives the first, 2 the second and 7 the
    // third.
    const int at = std::clamp(n, 1, 3) - 1;
    ChatEntry entry;
    entry.entryKey = QStringLiteral("font-%1").arg(at + 1);
    entry.kind = QStringLiteral("text");
    // The texts are narrow literals with Chinese characters, so they are decoded as UTF-8.
    entry.body = QString::fromUtf8(texts[at][chinese ? 0 : 1]);
    entry.delivery = Delivery::delivered;
    // Only the middle sample carries the user's id, in step with the n == 2 that samples() passes
    // for the same entry.
    entry.userId = at == 1 ? userId : 0;
    return entry;
}

QList<BubbleContent> FontSizePageState::samples() const
{
    // The language is taken at each call, so after a language change the samples are rebuilt with
    // the other texts.
    const AppLocalizations &texts = AppLocale::instance().localizations();
    QList<BubbleContent> out;
    for (int n = 1; n <= 3; ++n)
        out.push_back(BubbleContent::make(texts, sampleEntry(n, texts.isChinese(), m_userId), n == 2, true));
    return out;
}

} // namespace velmora
