#include "realtime/contact_index.h"

#include "core/json/json.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"

#include <QChar>
#include <algorithm>
#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace velmora {

namespace {

constexpr const char *kPinsKey = "contacts.pinned";

bool isHan(char32_t c)
{
    return QChar::script(c) == QChar::Script_Han;
}

// The transliterator is costly to make and not safe for concurrent use: one, behind a lock.
QString spellHan(const QString &run)
{
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    icu::UnicodeString text(reinterpret_cast<const UChar *>(run.utf16()), int32_t(run.size()));
    {
        const std::lock_guard guard(lock);
        if (!transliterator)
            return QString(run.size(), QLatin1Char('#'));
        transliterator->transliterate(text);
    }
    const QString spelled = QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
    QString out;
    for (const char32_t c : spelled.toUcs4()) {
        if (QChar::isSpace(c))
            continue; // the transliterator's syllable separators
        if (isHan(c))
            out += QLatin1Char('#');
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

QString pinyinOf(const QString &text)
{
    QString out;
    QString run;
    for (const char32_t c : text.toUcs4()) {
        if (isHan(c)) {
            run += QString::fromUcs4(&c, 1);
            continue;
        }
        if (!run.isEmpty())
            out += spellHan(std::exchange(run, QString()));
        out += QString::fromUcs4(&c, 1);
    }
    if (!run.isEmpty())
        out += spellHan(run);
    return out;
}

QString contactSortKey(const Contact &contact)
{
    const QString remark = contact.remark ? contact.remark->trimmed() : QString();
    const QString name = remark.isEmpty() ? contact.name.trimmed() : remark;
    return pinyinOf(name).toUpper();
}

QList<ContactSection> buildContactIndex(const QList<Contact> &contacts, const ContactPinMap &pins)
{
    struct Keyed {
        QString key;
        const Contact *contact;
    };
    std::vector<Keyed> sorted;
    sorted.reserve(std::size_t(contacts.size()));
    for (const Contact &contact : contacts)
        sorted.push_back({contactSortKey(contact), &contact});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed &a, const Keyed &b) {
        if (a.key != b.key)
            return a.key < b.key; // UTF-16 code units
        return a.contact->peerId < b.contact->peerId;
    });

    std::vector<const Contact *> pinned;
    QMap<QChar, QList<Contact>> byLetter; // '#' sorts before 'A', placed last below
    for (const Keyed &item : sorted) {
        if (pins.contains(item.contact->peerId)) {
            pinned.push_back(item.contact);
            continue;
        }
        const QChar first = item.key.isEmpty() ? QChar() : item.key.front();
        const bool latin = first >= QLatin1Char('A') && first <= QLatin1Char('Z');
        byLetter[latin ? first : QLatin1Char('#')].append(*item.contact);
    }
    std::stable_sort(pinned.begin(), pinned.end(), [&pins](const Contact *a, const Contact *b) {
        return pins.value(a->peerId) < pins.value(b->peerId);
    });

    QList<ContactSection> sections;
    if (!pinned.empty()) {
        ContactSection top{{}, QStringLiteral("↑")};
        for (const Contact *contact : pinned)
            top.contacts.append(*contact);
        sections.append(std::move(top));
    }
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.key() != QLatin1Char('#'))
            sections.append(ContactSection{it.value(), QString(it.key())});
    if (byLetter.contains(QLatin1Char('#')))
        sections.append(ContactSection{byLetter.value(QLatin1Char('#')), QStringLiteral("#")});
    return sections;
}

// ---- pins

ContactPinMap ContactPins::decode(const std::optional<QString> &stored)
{
    ContactPinMap pins;
    if (!stored)
        return pins;
    const Json map = parseJson(*stored);
    if (!map.is_object())
        return pins;
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        const qint64 person = QString::fromStdString(it.key()).toLongLong(&ok);
        if (ok && it.value().is_number_integer())
            pins.insert(person, it.value().get<std::int64_t>());
    }
    return pins;
}

QCoro::Task<ContactPinMap> ContactPins::build(Ref ref)
{
    m_database = ref.watch(chatDatabaseProvider);
    const std::shared_ptr<ChatDatabase> db = m_database;
    if (!db)
        co_return ContactPinMap{};
    std::optional<QString> stored;
    try {
        stored = co_await db->readValue(QString::fromLatin1(kPinsKey));
    } catch (...) {
        // An unreadable store shows no pins.
    }
    co_return decode(stored);
}

QCoro::Task<> ContactPins::setPinned(std::int64_t personId, bool pinned)
{
    auto self = shared_from_this();
    // A pin made before the stored ones have loaded is merged with them, not written over them.
    if (!state().hasValue()) {
        try {
            (void)co_await future();
        } catch (...) {
            // The build answers no pins on an unreadable store; a failed build is retried by
            // the write below.
        }
    }
    const ContactPinMap before = state().valueOr(ContactPinMap{});
    ContactPinMap next = before;
    if (pinned)
        next.insert(personId, Clock::system().nowMs());
    else
        next.remove(personId);
    setData(next);
    Json map = Json::object();
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        map[QString::number(it.key()).toStdString()] = it.value();
    const std::shared_ptr<ChatDatabase> db = m_database;
    std::exception_ptr failure;
    try {
        if (!db)
            throw std::runtime_error("No chat store");
        co_await db->putValue(QString::fromLatin1(kPinsKey), compactJsonText(map));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setData(before);
        std::rethrow_exception(failure);
    }
}

const AsyncNotifierProvider<ContactPins> contactPinsProvider{"contactPinsProvider"};

} // namespace velmora
