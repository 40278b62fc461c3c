/*
 * Reduces locale names to language codes and settles on the one language the application shows.
 * Names are cut to their first subtag, lower-cased and mapped through a table of retired codes
 * before any comparison, so an old and a new code for one language compare equal.
 * resolveAppLanguage() builds on this and returns "zh" or "en" whatever it is given.
 */
#include "l10n/locale_rules.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {

namespace {

struct Retired {
    std::string_view from;
    std::string_view to;
};

// Deprecated language subtags with a Preferred-Value in the IANA registry (sorted by "from").
constexpr std::array<Retired, 76> kRetiredLanguages{{
    {"aam", "aas"}, {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"},
    {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"},
    {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"},
    {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"in", "id"},   {"iw", "he"},
    {"jeg", "oyb"}, {"ji", "yi"},   {"jw", "jv"},   {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"},
    {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"}, {"kzj", "dtp"},
    {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mo", "ro"},   {"mst", "mry"},
    {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
    {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
    {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
    {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
    {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"},
}};

} // namespace

QString canonicalLanguageCode(const QString &languageCode)
{
    const QString lower = languageCode.toLower();
    const std::string key = lower.toStdString();
    // Binary search needs the table sorted by "from"; an entry added out of order could be missed
    // or hide others. It yields the first entry not less than the key, which may be a different
    // code, hence the equality test below. "IW" becomes "iw", finds its entry and returns "he".
    const auto it = std::lower_bound(kRetiredLanguages.begin(), kRetiredLanguages.end(), key,
                                     [](const Retired &r, const std::string &k) { return r.from < k; });
    if (it != kRetiredLanguages.end() && it->from == key)
        return QString::fromLatin1(it->to.data(), qsizetype(it->to.size()));
    return lower;
}

QString languageCodeOf(const QString &localeName)
{
    const QString trimmed = localeName.trimmed();
    // Stops at the first separator of either the BCP 47 or the POSIX form: "zh_CN.UTF-8" ends at
    // index 2 and leaves "zh". A name without a separator is taken whole.
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed.at(end) != u'-' && trimmed.at(end) != u'_' &&
           trimmed.at(end) != u'.' && trimmed.at(end) != u'@')
        ++end;
    return canonicalLanguageCode(trimmed.left(end));
}

QString languageCodeOf(const QLocale &locale)
{
    return canonicalLanguageCode(QLocale::languageToCode(locale.language()));
}

QString resolveAppLanguage(const std::optional<QString> &userChoice, const QStringList &systemLanguages)
{
    // A choice that is not blank settles the matter without looking at the system list, so "fr"
    // gives English even where the system prefers Chinese.
    if (userChoice && !userChoice->trimmed().isEmpty())
        return languageCodeOf(*userChoice) == QLatin1String("zh") ? QStringLiteral("zh")
                                                                  : QStringLiteral("en");
    // The order of preference decides: for "fr-FR", "zh-Hans-CN", "en-US" the first is skipped and
    // the second returns "zh".
    for (const QString &language : systemLanguages) {
        const QString code = languageCodeOf(language);
        if (code == QLatin1String("zh"))
            return QStringLiteral("zh");
        if (code == QLatin1String("en"))
            return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

} // namespace velmora
