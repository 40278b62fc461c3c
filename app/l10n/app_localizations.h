#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

class QLocale;

namespace velmora {

// The Chinese and English text classes. They carry no messages: texts are written at
// their point of use as (Chinese, English) pairs; the class only says which one shows.
class AppLocalizations {
public:
    virtual ~AppLocalizations();

    // "zh" or "en".
    const QString &localeName() const noexcept { return m_localeName; }
    bool isChinese() const noexcept;

    // The instance of the application's current locale.
    static const AppLocalizations &of();

protected:
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

private:
    QString m_localeName;
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {}
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
};

// Raised only when texts are asked for a language the application does not support.
class UnsupportedLocaleError : public std::runtime_error {
public:
    explicit UnsupportedLocaleError(const QString &locale);
    const QString &locale() const noexcept { return m_locale; }

private:
    QString m_locale;
};

// A new instance for the locale (language code after mapping retired codes): Chinese for
// "zh", English for "en"; any other language throws UnsupportedLocaleError.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);
// Same, for a BCP 47 / POSIX locale name ("zh-Hant-TW", "en_GB").
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeName);

} // namespace velmora
