/*
 * Turns sizes, times, amounts and drafts into display text, and reads integers, URLs and error
 * kinds from loosely typed input. The readers answer an empty optional for input they can't use,
 * so callers can tell it from a real value. File reading is the exception: it moves to the thread
 * pool and throws ApiException when the file can't be read.
 */
#include "core/format/format.h"

#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "core/config/app_config.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QFile>
#include <charconv>
#include <qcoro/qcorotask.h>

namespace velmora {

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

namespace {

// jsonInt's grammar (space, sign, decimal or 0x hex, space) but reporting failure.
std::optional<std::int64_t> parseInteger(const QString &text)
{
    const std::string s = text.toStdString();
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0, end = s.size();
    while (i < end && isSpace(s[i]))
        ++i;
    while (end > i && isSpace(s[end - 1]))
        --end;
    if (i >= end)
        return std::nullopt;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // Needs a character after the prefix: "0x1F" is read as 31, while a bare "0x" stays decimal
    // and fails at the x.
    if (end - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= end)
        return std::nullopt;
    // Parsed unsigned so that the magnitude of INT64_MIN fits. A second sign, as in "+-5", is
    // refused here, and so is trailing text, as in "12a", because the parse must reach the end.
    std::uint64_t magnitude = 0;
    const char *last = s.data() + end;
    auto [ptr, ec] = std::from_chars(s.data() + i, last, magnitude, base);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    if (negative) {
        // The negative range reaches one further than the positive, so a magnitude of INT64_MAX +
        // 1 is still accepted. Subtracting while unsigned avoids signed overflow for it.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1)
            return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

bool hasWhitespace(const QString &text)
{
    for (QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

} // namespace

// Kilobytes round up, so 1025 gives "2 KB"; megabytes keep one decimal, so 1572864 gives "1.5 MB".
// Gigabytes drop the decimal only for exact multiples. A negative size takes the first branch and
// prints as bytes.
QString formatByteSize(std::int64_t n)
{
    constexpr std::int64_t kb = 1024, mb = kb * 1024, gb = mb * 1024;
    if (n < kb)
        return QString::number(n) + QStringLiteral(" B");
    if (n < mb)
        return QString::number((n + kb - 1) / kb) + QStringLiteral(" KB");
    if (n < gb)
        return QString::number(double(n) / double(mb), 'f', 1) + QStringLiteral(" MB");
    if (n % gb == 0)
        return QString::number(n / gb) + QStringLiteral(" GB");
    return QString::number(double(n) / double(gb), 'f', 1) + QStringLiteral(" GB");
}

QString formatLocalSeconds(std::int64_t seconds)
{
    // Beyond the four-digit years there is no such time to show.
    constexpr std::int64_t kYear10000 = 253402300800;
    if (seconds <= -kYear10000 || seconds >= kYear10000)
        return QString();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString formatUnixTime(const Json &value)
{
    const std::int64_t seconds = jsonInt(value);
    // Zero and negative times count as unset and show nothing.
    if (seconds < 1)
        return {};
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    if (!t.isValid())
        return {};
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') +
           twoDigits(d.day()) + QLatin1Char(' ') + twoDigits(c.hour()) + QLatin1Char(':') +
           twoDigits(c.minute());
}

// Hours appear only when there are some: 75 gives "01:15" and 3675 gives "1:01:15". Negative input
// shows as "00:00".
QString formatClock(std::int64_t s)
{
    if (s < 0)
        s = 0;
    const std::int64_t h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    if (h == 0)
        return twoDigits(m) + QLatin1Char(':') + twoDigits(sec);
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(sec);
}

// The first currency with a matching code decides the symbol, even an empty one. The built-in
// symbols serve only when no entry matches or the match has none. CNY puts its symbol in front
// ("¥5"), other codes behind a space ("5 豆").
QString formatAmount(const QString &amount, const QString &currencyCode,
                     const std::vector<ErrandCurrency> &currencies)
{
    const bool cny = currencyCode == QLatin1StringView("CNY");
    std::optional<QString> symbol;
    for (const auto &currency : currencies) {
        if (currency.code == currencyCode) {
            symbol = currency.symbol;
            break;
        }
    }
    if (!symbol)
        symbol = cny ? QStringLiteral("¥") : QStringLiteral("豆");
    return cny ? *symbol + amount : amount + QLatin1Char(' ') + *symbol;
}

QString collapseWhitespace(const QString &text)
{
    return text.simplified();
}

// Counts code points rather than UTF-16 units: a surrogate pair counts once, and an unpaired
// surrogate counts as one by itself.
qsizetype runeCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString shortExcerpt(const QString &text)
{
    constexpr qsizetype limit = 80;
    qsizetype points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested only while more text follows, so exactly 80 code points come back whole. Since i
        // is past any complete pair, the cut never splits one.
        if (points == limit)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++points;
    }
    return text;
}

QString draftPreviewText(bool chinese, const QString &draft, const DraftPlaceholders *placeholders)
{
    QString out;
    out.reserve(draft.size());
    for (QChar c : draft) {
        const char16_t u = c.unicode();
        // Private-use characters stand for attachments and are the keys into the placeholders. One
        // without an entry is dropped, as are all of them when no map is given, so they never
        // reach the preview as unreadable glyphs.
        if (u < 0xE000 || u > 0xF8FF) {
            out.append(c);
            continue;
        }
        if (!placeholders)
            continue;
        const auto it = placeholders->constFind(u);
        if (it == placeholders->constEnd())
            continue;
        if (it->kind == QLatin1StringView("image"))
            out += chinese ? QStringLiteral("[图片]") : QStringLiteral("[Photo]");
        else
            out += (chinese ? QStringLiteral("[文件] ") : QStringLiteral("[File] ")) + it->name;
    }
    return collapseWhitespace(out);
}

QString draftPreviewText(const AppLocalizations &l10n, const QString &draft,
                         const DraftPlaceholders *placeholders)
{
    return draftPreviewText(l10n.isChinese(), draft, placeholders);
}

std::optional<std::int64_t> jsonInteger(const Json &value)
{
    // An unsigned value above INT64_MAX would turn negative in the conversion, so it is refused.
    // Text and fractional numbers are refused too.
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> intOrNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    // Unlike jsonInteger, other kinds of value get a second chance through their text, which must
    // be one whole integer in range.
    return parseInteger(jsonText(value));
}

JsonMapRange::JsonMapRange(const Json &value)
{
    // The range holds iterators, not a copy, so an array passed in must outlive it. For other
    // values this static array keeps the iterators valid and the loop empty.
    static const Json empty = Json::array();
    const Json &source = value.is_array() ? value : empty;
    m_begin = source.cbegin();
    m_end = source.cend();
}

std::vector<Json> JsonMapRange::toVector() const
{
    return {begin(), end()};
}

JsonMapRange jsonMapIterable(const Json &value)
{
    return JsonMapRange(value);
}

bool isClientError(const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiException *>(&error);
    // Codes starting with "API_" never count, whatever their status.
    if (!api || api->code().startsWith(QLatin1StringView("API_")))
        return false;
    // An exception without a status is treated as 400, hence as a client error; 500 and above are
    // not.
    return api->status().value_or(400) < 500;
}

bool isClientError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isClientError(e);
    } catch (...) {
        return false;
    }
}

std::optional<QUrl> httpsUriOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasWhitespace(trimmed) || trimmed.contains(QLatin1Char('\\')))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    // User info is refused because text before an "@" can make an address look as if it belonged
    // to another host.
    if (!url.isValid() || url.scheme().toLower() != QLatin1StringView("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> resolveServerUrl(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1StringView("https://")))
        return text;
    QString base = serviceBaseUrl().toString();
    // Plain http is accepted only when the service itself is configured with http, so an https
    // setup never loads over an unencrypted link.
    if (text.startsWith(QLatin1StringView("http://"))) {
        if (base.startsWith(QLatin1StringView("http://")))
            return text;
        return std::nullopt;
    }
    // Two leading slashes would name another host instead of a path on the service, so such text
    // gets no URL.
    if (text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1StringView("//"))) {
        // A base written with a trailing slash must not double the separator.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base + text;
    }
    return std::nullopt;
}

QString chatRoutePath(std::int64_t roomId)
{
    return QStringLiteral("/chats/") + QString::number(roomId);
}

// Bytes already in memory win over the path. A limit shortens the result without an error, so a
// caller that must notice an oversized file has to ask for one byte more than it allows.
QCoro::Task<QByteArray> readPickedFileBytes(PickedFile file, std::optional<qint64> maxBytes)
{
    if (file.bytes)
        co_return maxBytes && file.bytes->size() > *maxBytes ? file.bytes->left(qsizetype(*maxBytes)) : *file.bytes;
    struct Result {
        QByteArray bytes;
        QString error;
    };
    // The work captures copies, since it may still be running on the pool after this coroutine is
    // gone.
    const QString path = file.path;
    auto work = [path, maxBytes]() -> Result {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {{}, f.errorString()};
        QByteArray bytes = maxBytes ? f.read(qMax<qint64>(*maxBytes, 0)) : f.readAll();
        if (f.error() != QFileDevice::NoError)
            return {{}, f.errorString()};
        return {std::move(bytes), {}};
    };
    const Result result = co_await runOnThreadPool(std::move(work));
    // Success leaves the error a null string, so a failure is noticed even if its message is
    // empty.
    if (!result.error.isNull())
        throw ApiException(QStringLiteral("API_FILE_READ_FAILED"), result.error);
    co_return result.bytes;
}

} // namespace velmora
