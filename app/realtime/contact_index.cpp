#include "realtime/contact_index.h"

#include "core/json/json.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"

#include <QChar>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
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

// Han-Latin spells almost every character alike wherever it stands; the few that its rules
// read together with a neighbour (重 before 庆) are found in the rules once, and a run holding
// one of them is spelled whole. Every other character is spelled once per process and kept,
// which makes a list of thousands of names cheap to sort. The transliterator is costly to make
// and not safe for concurrent use: one, behind a lock.
class HanSpeller {
public:
    static HanSpeller &instance()
    {
        static HanSpeller speller;
        return speller;
    }

    QString spell(const QString &run)
    {
        const std::lock_guard guard(m_lock);
        if (!m_transliterator)
            return QString(run.size(), QLatin1Char('#'));
        const QList<uint> chars = run.toUcs4();
        const bool whole = m_allContextual || std::any_of(chars.begin(), chars.end(), [this](uint c) {
                               return m_contextual.contains(char32_t(c));
                           });
        if (whole)
            return transliterate(run);
        QString out;
        for (const uint u : chars) {
            const char32_t c = u;
            auto known = m_spelled.constFind(c);
            if (known == m_spelled.constEnd())
                known = m_spelled.insert(c, transliterate(QString::fromUcs4(&c, 1)));
            out += *known;
        }
        return out;
    }

private:
    HanSpeller()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            m_transliterator.reset();
            return;
        }
        // The first step is Han-Latin; its rules decide which characters depend on a neighbour.
        const icu::Transliterator &han =
            m_transliterator->countElements() > 0 ? m_transliterator->getElement(0, status) : *m_transliterator;
        if (U_FAILURE(status)) {
            m_allContextual = true;
            return;
        }
        const int parts = han.countElements();
        for (int i = 0; i < std::max(parts, 1); ++i) {
            const icu::Transliterator &part = parts > 0 ? han.getElement(i, status) : han;
            if (U_FAILURE(status)) {
                m_allContextual = true;
                return;
            }
            icu::UnicodeString rules;
            part.toRules(rules, true);
            readRules(QString::fromUtf16(reinterpret_cast<const char16_t *>(rules.getBuffer()), rules.length()));
        }
    }

    // Rules are "left > right;" one a line, characters beyond ASCII escaped. A left side that
    // is one set of characters (or one character) spells each alike anywhere; any other rule
    // makes its characters contextual, and one reading a property or variable all of them.
    // Rules that only put in spaces are left out: spaces are dropped from the spelling.
    void readRules(const QString &rules)
    {
        static const QRegularExpression escaped(QStringLiteral(R"(\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8}))"));
        for (const QStringView raw : QStringView(rules).split(QLatin1Char('\n'))) {
            const QStringView line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u"::"))
                continue;
            const qsizetype arrow = line.indexOf(u" > ");
            if (arrow < 0)
                continue;
            const QStringView left = line.left(arrow).trimmed();
            const QStringView right = line.mid(arrow + 3).trimmed();
            if (right == u"' ';" || right == u"' '")
                continue;
            const bool oneSet = left.startsWith(u'[') && left.endsWith(u']') &&
                                !left.mid(1).contains(u'[') && !left.contains(u'{') && !left.contains(u'}') &&
                                !left.contains(u'$');
            const QRegularExpressionMatch single = escaped.match(left.toString());
            const bool oneChar = single.hasMatch() && single.capturedLength() == left.size();
            if (oneSet || oneChar)
                continue;
            if (left.contains(u"[:") || left.contains(u'$')) {
                m_allContextual = true;
                continue;
            }
            for (auto it = escaped.globalMatch(left.toString()); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const QString hex = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                m_contextual.insert(char32_t(hex.toUInt(nullptr, 16)));
            }
        }
    }

    // m_lock held.
    QString transliterate(const QString &run)
    {
        icu::UnicodeString text(reinterpret_cast<const UChar *>(run.utf16()), int32_t(run.size()));
        m_transliterator->transliterate(text);
        const QString spelled =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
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

    std::mutex m_lock;
    std::unique_ptr<icu::Transliterator> m_transliterator;
    QSet<char32_t> m_contextual;
    bool m_allContextual = false;
    QHash<char32_t, QString> m_spelled;
};

QString spellHan(const QString &run)
{
    return HanSpeller::instance().spell(run);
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

    // The sections' members by address first; each contact is copied once, into a list of
    // its final size.
    std::vector<const Contact *> pinned;
    QMap<QChar, std::vector<const Contact *>> byLetter; // '#' sorts before 'A', placed last below
    for (const Keyed &item : sorted) {
        if (pins.contains(item.contact->peerId)) {
            pinned.push_back(item.contact);
            continue;
        }
        const QChar first = item.key.isEmpty() ? QChar() : item.key.front();
        const bool latin = first >= QLatin1Char('A') && first <= QLatin1Char('Z');
        byLetter[latin ? first : QLatin1Char('#')].push_back(item.contact);
    }
    std::stable_sort(pinned.begin(), pinned.end(), [&pins](const Contact *a, const Contact *b) {
        return pins.value(a->peerId) < pins.value(b->peerId);
    });
    const auto section = [](const std::vector<const Contact *> &members, QString letter) {
        ContactSection out{{}, std::move(letter)};
        out.contacts.reserve(qsizetype(members.size()));
        for (const Contact *contact : members)
            out.contacts.append(*contact);
        return out;
    };

    QList<ContactSection> sections;
    if (!pinned.empty())
        sections.append(section(pinned, QStringLiteral("↑")));
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.key() != QLatin1Char('#'))
            sections.append(section(it.value(), QString(it.key())));
    if (const auto hash = byLetter.constFind(QLatin1Char('#')); hash != byLetter.cend())
        sections.append(section(hash.value(), QStringLiteral("#")));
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
