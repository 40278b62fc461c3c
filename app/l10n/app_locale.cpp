/*
 * Keeps the process-wide language and passes a change on to QML and the UI toolkit. Both setters
 * store their input and call update(), which resolves the language again and stops there if the
 * result is the same. Otherwise it replaces the text object, updates the toolkit and then emits
 * localeChanged, so listeners already see the new state.
 */
#include "l10n/app_locale.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_rules.h"
#include "l10n/logging.h"
#include "l10n/qml_singleton.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QThread>

extern void qml_register_types_Velmora_L10n();

namespace velmora {

AppLocale &AppLocale::instance()
{
    static AppLocale *one = new AppLocale; // lives for the process; QML never owns it
    return *one;
}

AppLocale::AppLocale() : m_systemLanguages(QLocale::system().uiLanguages())
{
    m_language = resolveAppLanguage(m_userChoice, m_systemLanguages);
    m_localizations = lookupAppLocalizations(m_language);
}

AppLocale::~AppLocale() = default;

AppLocale *AppLocale::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    AppLocale &self = instance();
    static QmlSingletonGate gate;
    // Either pointer will do, since QQmlEngine derives from QJSEngine.
    QJSEngine *engine = jsEngine ? jsEngine : qmlEngine;
    if (!gate.admit(&self, engine, "L10n", lcL10n()))
        return nullptr;
    // A QJSValue function belongs to the engine that evaluated it, so both pickers are made again
    // when a different engine is admitted.
    if (self.m_engine != engine) {
        self.m_engine = engine;
        self.m_pickZh = engine->evaluate(QStringLiteral("(function (zh, en) { return zh; })"));
        self.m_pickEn = engine->evaluate(QStringLiteral("(function (zh, en) { return en; })"));
    }
    return &self;
}

void AppLocale::setUserChoice(const std::optional<QString> &locale)
{
    std::optional<QString> choice = locale;
    if (choice && choice->trimmed().isEmpty())
        choice.reset();
    m_userChoice = choice;
    update();
}

void AppLocale::setSystemLanguages(const QStringList &languages)
{
    m_systemLanguages = languages;
    update();
}

void AppLocale::attachToEngine(QQmlEngine *engine)
{
    m_toolkitEngine = engine;
    applyToToolkit();
}

QLocale AppLocale::locale() const
{
    return QLocale(isChinese() ? QLocale::Chinese : QLocale::English);
}

QJSValue AppLocale::pick() const
{
    // The returned function object differs per language, so a binding that reads the property gets
    // a new picker after localeChanged.
    return isChinese() ? m_pickZh : m_pickEn;
}

QVariant AppLocale::choose(const QVariant &zh, const QVariant &en) const
{
    return isChinese() ? zh : en;
}

void AppLocale::update()
{
    const QString language = resolveAppLanguage(m_userChoice, m_systemLanguages);
    // Going from "zh-TW" to "zh-CN" resolves to "zh" both times, so nothing is rebuilt or
    // signalled.
    if (language == m_language)
        return;
    m_language = language;
    // This destroys the previous text object, so a reference from localizations() must not be kept
    // across a language change.
    m_localizations = lookupAppLocalizations(m_language);
    applyToToolkit();
    Q_EMIT localeChanged();
}

void AppLocale::applyToToolkit()
{
    if (!m_toolkitEngine)
        return;
    QLocale::setDefault(locale());
    m_toolkitEngine->setUiLanguage(m_language);
}

const AppLocalizations &AppLocalizations::of()
{
    return AppLocale::instance().localizations();
}

void registerL10nQml()
{
    qml_register_types_Velmora_L10n();
}

} // namespace velmora
