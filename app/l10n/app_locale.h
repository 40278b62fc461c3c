#pragma once

#include <QJSValue>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace velmora {

class AppLocalizations;

// The application's one locale: the user's choice, else the system's preferred
// languages. QML reads it as the singleton L10n; bindings written as
// `L10n.pick("登录", "Sign in")` re-evaluate when the locale changes.
class AppLocale : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY localeChanged)
    Q_PROPERTY(bool chinese READ isChinese NOTIFY localeChanged)
    // A function (zh, en) -> the member of the pair for the current locale. It is a
    // property so that bindings calling it depend on the locale.
    Q_PROPERTY(QJSValue pick READ pick NOTIFY localeChanged)

public:
    static AppLocale &instance();
    // Hands the one instance to the engine; a second engine alive at the same time is refused.
    static AppLocale *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    ~AppLocale() override;

    // The user's language from the settings, or none to follow the system.
    void setUserChoice(const std::optional<QString> &locale);
    std::optional<QString> userChoice() const { return m_userChoice; }
    // The system's preferred languages, in order (QLocale::system().uiLanguages() by default).
    void setSystemLanguages(const QStringList &languages);

    // Passes the locale to the UI toolkit (the engine's UI language and Qt's default
    // locale) now and after every change.
    void attachToEngine(QQmlEngine *engine);

    QString language() const { return m_language; }
    bool isChinese() const { return m_language == QLatin1String("zh"); }
    QLocale locale() const;
    const AppLocalizations &localizations() const { return *m_localizations; }

    QJSValue pick() const;
    // The picker for one-off use from JavaScript that need not follow changes.
    Q_INVOKABLE QVariant choose(const QVariant &zh, const QVariant &en) const;

Q_SIGNALS:
    void localeChanged();

private:
    AppLocale();
    void update();
    void applyToToolkit();

    std::optional<QString> m_userChoice;
    QStringList m_systemLanguages;
    QString m_language;
    std::unique_ptr<AppLocalizations> m_localizations;
    QPointer<QJSEngine> m_engine;
    QPointer<QQmlEngine> m_toolkitEngine;
    QJSValue m_pickZh;
    QJSValue m_pickEn;
};

// Registers the Velmora.L10n QML module (static libraries drop it otherwise).
void registerL10nQml();

} // namespace velmora
