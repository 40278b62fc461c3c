#pragma once

#include "core/format/currency.h"
#include "core/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace velmora {

class AppLocalizations;

// Texts shown in chat previews and pages; their exact output is part of the UI.

// "512 B", "3 KB" (rounded up), "1.5 MB", "2 GB" / "1.5 GB".
QString formatByteSize(std::int64_t bytes);
// Local "yyyy-MM-dd HH:mm" of Unix seconds read leniently; empty below 1.
QString formatUnixTime(const Json &seconds);
// Local "yyyy-MM-dd HH:mm:ss" of Unix seconds; empty for a time that cannot be shown.
QString formatLocalSeconds(std::int64_t seconds);
// "05:09" under an hour, "1:02:03" from an hour on; negatives count as 0.
QString formatClock(std::int64_t seconds);
// The amount text is never reformatted: "¥12.50", "30 豆", or a currency's own symbol.
QString formatAmount(const QString &amount, const QString &currencyCode,
                     const std::vector<ErrandCurrency> &currencies = {});

// Decimal text left-padded with "0" to two characters: 7 -> "07".
QString twoDigits(qint64 n);
QString collapseWhitespace(const QString &text);
// Unicode code points (a surrogate pair counts once).
qsizetype runeCount(const QString &text);
// The text unchanged up to 80 code points, else its first 80.
QString shortExcerpt(const QString &text);

// One attachment of a draft, keyed by its private-use placeholder character.
struct DraftPlaceholder {
    QString kind;
    QString name;
};
using DraftPlaceholders = QHash<char16_t, DraftPlaceholder>;
// The chat list's draft line: placeholders become "[图片]" / "[File] name" labels.
QString draftPreviewText(bool chinese, const QString &draft, const DraftPlaceholders *placeholders);
QString draftPreviewText(const AppLocalizations &l10n, const QString &draft,
                         const DraftPlaceholders *placeholders);

// Like jsonInt, but an unparsable value gives none instead of 0.
std::optional<std::int64_t> intOrNull(const Json &value);
// A JSON integer that fits in 64 bits; none for anything else (a text of digits included).
std::optional<std::int64_t> jsonInteger(const Json &value);

// The JSON objects of an array, visited in order without copying; anything else is
// empty. The range refers to `value`, which must outlive it.
class JsonMapRange {
public:
    class iterator {
    public:
        using value_type = Json;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        const Json &operator*() const { return *m_it; }
        const Json *operator->() const { return &*m_it; }
        iterator &operator++()
        {
            ++m_it;
            skip();
            return *this;
        }
        iterator operator++(int)
        {
            auto copy = *this;
            ++*this;
            return copy;
        }
        bool operator==(const iterator &other) const { return m_it == other.m_it; }

    private:
        friend class JsonMapRange;
        iterator(Json::const_iterator it, Json::const_iterator end) : m_it(it), m_end(end) { skip(); }
        void skip()
        {
            while (m_it != m_end && !m_it->is_object())
                ++m_it;
        }
        Json::const_iterator m_it;
        Json::const_iterator m_end;
    };

    explicit JsonMapRange(const Json &value);
    iterator begin() const { return {m_begin, m_end}; }
    iterator end() const { return {m_end, m_end}; }
    std::vector<Json> toVector() const;

private:
    Json::const_iterator m_begin;
    Json::const_iterator m_end;
};
JsonMapRange jsonMapIterable(const Json &value);

// A failed request that is not worth repeating: a service code (not "API_") with a
// status below 500 (400 when absent).
bool isClientError(const std::exception &error);
bool isClientError(const std::exception_ptr &error);

// A trimmed https link without user info, whitespace or backslash; else none.
std::optional<QUrl> httpsUriOrNull(const QString &text);
// A service-relative or absolute address made absolute against the server; none when
// it is empty, foreign-scheme, protocol-relative, or plain http under an https server.
std::optional<QString> resolveServerUrl(const QString &text);

// "/chats/" + room id.
QString chatRoutePath(std::int64_t roomId);

// A file from the system picker: either its bytes are already held or it is read from
// its path.
struct PickedFile {
    QString path;
    QString name;
    std::optional<QByteArray> bytes;
};
// Reads off the UI thread; a read failure throws ApiException "API_FILE_READ_FAILED". With
// `maxBytes`, no more than that many bytes are read, whatever the file's length.
QCoro::Task<QByteArray> readPickedFileBytes(PickedFile file, std::optional<qint64> maxBytes = std::nullopt);

} // namespace velmora
