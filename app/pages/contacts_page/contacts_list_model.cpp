/*
 * Flattens the sorted friends into one list of rows for the view and works out the pixel offset of
 * each letter's header for the index bar. setContent gets the sections from buildContactIndex,
 * records their offsets and sizes, then passes the new rows to applyRows. The language, the
 * selection and the friend count live in the model and not in the rows, so a change to one of them
 * needs its own dataChanged. The offsets depend on the sections and on the text scale, so
 * setContent and setTextScale both compute them.
 */
#include "pages/contacts_page/contacts_list_model.h"


namespace velmora {

namespace {

// The first index is the row's entry number, the second the language (0 Chinese, 1 English). The
// order must match the cases of ContactsPageState::openEntry, or a label would open another
// entry's page.
const char *const kEntries[3][2] = {{"新的朋友", "New friends"}, {"群聊", "Groups"}, {"应用号", "Applications"}};

} // namespace

qint64 ContactsListRow::key() const
{
    // Each kind gets its own range of 2^58 keys, so an entry, a letter and a person cannot collide
    // while peer ids stay within 0 to 2^58. Header "A" becomes 2^58 + 65 and person 7 becomes 2 ×
    // 2^58 + 7; the footer's 3 × 2^58 still fits in a qint64.
    constexpr qint64 kindShift = qint64(1) << 58;
    switch (kind) {
    case Kind::Entry:
        return entry;
    case Kind::Header:
        return kindShift + (letter.isEmpty() ? 0 : letter.front().unicode());
    case Kind::Contact:
        return 2 * kindShift + (contact ? contact->peerId : 0);
    case Kind::Footer:
        return 3 * kindShift;
    }
    return -1;
}

bool ContactsListRow::operator==(const ContactsListRow &other) const
{
    // The pointers are compared first, which settles shared contacts and two nulls cheaply.
    // rowsFor makes new pointers on each call, so unchanged friends are recognised by the value
    // comparison.
    return kind == other.kind && entry == other.entry && letter == other.letter && first == other.first &&
           last == other.last &&
           (contact == other.contact || (contact && other.contact && *contact == *other.contact));
}

ContactsListModel::ContactsListModel(QObject *parent) : KeyedRowsModel(parent)
{
    // Without friends there are still four rows, the three entries and the footer, so the last row
    // is the footer from the start.
    applyRows(rowsFor({}));
}

QVariant ContactsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case KindRole:
        return int(row.kind);
    case EntryRole:
        return row.entry;
    case LetterRole:
        return row.letter;
    case TitleRole:
        switch (row.kind) {
        case Kind::Entry:
            return QString::fromUtf8(kEntries[row.entry][m_chinese ? 0 : 1]);
        case Kind::Header:
            return contacts::headerText(row.letter, m_chinese);
        case Kind::Contact:
            // Dereferenced without a check because rowsFor gives each Contact row a contact; a row
            // of this kind must never be built without one.
            return row.contact->displayName();
        case Kind::Footer:
            return contacts::footerText(m_friends, m_chinese);
        }
        return {};
    case SubtitleRole:
        return row.contact ? contacts::nicknameLine(*row.contact, m_chinese) : QString();
    case PersonIdRole:
        return row.contact ? double(row.contact->peerId) : -1.0;
    case NameRole:
        return row.contact ? row.contact->name : QString();
    case AvatarRole:
        return row.contact ? row.contact->avatar : QString();
    case SelectedRole:
        return row.contact && m_selected == row.contact->peerId;
    case FirstRole:
        return row.first;
    case LastRole:
        return row.last;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactsListModel::roleNames() const
{
    return {{KindRole, "kind"},         {EntryRole, "entry"},       {LetterRole, "letter"},
            {TitleRole, "title"},       {SubtitleRole, "subtitle"}, {PersonIdRole, "personId"},
            {NameRole, "name"},         {AvatarRole, "avatar"},     {SelectedRole, "selected"},
            {FirstRole, "first"},       {LastRole, "last"}};
}

std::vector<ContactsListModel::Row> ContactsListModel::rowsFor(QList<ContactSection> sections)
{
    std::vector<Row> rows;
    // Three entries and the footer, then a header plus the friends of each section: sections of 2
    // and 3 friends give 4 + 3 + 4 = 11 rows.
    qsizetype total = 3 + 1;
    for (const ContactSection &s : std::as_const(sections))
        total += 1 + s.contacts.size();
    rows.reserve(size_t(total));
    for (int i = 0; i < 3; ++i)
        rows.push_back(Row{Kind::Entry, i, {}, nullptr, i == 0, i == 2});
    for (ContactSection &s : sections) {
        rows.push_back(Row{Kind::Header, 0, s.letter, nullptr, false, false});
        const qsizetype n = s.contacts.size();
        for (qsizetype i = 0; i < n; ++i)
            rows.push_back(Row{Kind::Contact, 0, s.letter, std::make_shared<const Contact>(std::move(s.contacts[i])), i == 0,
                                 i == n - 1});
    }
    rows.push_back(Row{Kind::Footer, 0, {}, nullptr, false, false});
    return rows;
}

void ContactsListModel::setContent(const QList<Contact> &friends, const ContactPinMap &pins)
{
    QList<ContactSection> sections = buildContactIndex(friends, pins);
    // The count is stored before applyRows, so a view that reads the footer while rows change
    // already gets the new number.
    const bool countChanged = m_friends != friends.size();
    m_friends = friends.size();
    m_offsets.clear();
    m_sectionSizes.clear();
    // At text scale 1 a row is 64 and a header 28, so the first header starts at 192; with two
    // friends under it the next starts at 192 + 28 + 128 = 348.
    double at = 3 * m_extents.row;
    for (const ContactSection &s : std::as_const(sections)) {
        m_offsets.emplace_back(s.letter, at);
        m_sectionSizes.push_back(s.contacts.size());
        at += m_extents.header + m_extents.row * double(s.contacts.size());
    }
    // The sections are moved away here, so offsets and sizes have to be read from them before this
    // line.
    applyRows(rowsFor(std::move(sections)));
    // The footer row holds no count and compares equal to the old one, so its changed text must be
    // announced by hand.
    if (countChanged && !m_rows.empty()) {
        const QModelIndex footer = index(int(m_rows.size()) - 1);
        Q_EMIT dataChanged(footer, footer, {TitleRole});
    }
}

void ContactsListModel::setChinese(bool chinese)
{
    if (chinese == m_chinese)
        return;
    m_chinese = chinese;
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {TitleRole, SubtitleRole});
}

void ContactsListModel::setSelected(std::optional<qint64> personId)
{
    if (personId == m_selected)
        return;
    // The old and the new person's rows both need a repaint. An id without a row is skipped but
    // stays stored, so its row shows as selected once it appears.
    const std::optional<qint64> before = std::exchange(m_selected, personId);
    for (const std::optional<qint64> &id : {before, personId}) {
        if (!id)
            continue;
        const int row = rowOf(*id);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

void ContactsListModel::setTextScale(double scale)
{
    const contacts::Extents extents = contacts::extentsFor(scale);
    m_scale = scale;
    // Small scales share the minimum extents: going from 1 to 1.1 leaves 64 and 28, and the
    // offsets still hold.
    if (extents == m_extents)
        return;
    m_extents = extents;
    double at = 3 * m_extents.row;
    // m_sectionSizes runs parallel to m_offsets, which lets the offsets be redone without building
    // the index again.
    for (size_t i = 0; i < m_offsets.size(); ++i) {
        m_offsets[i].second = at;
        at += m_extents.header + m_extents.row * double(m_sectionSizes[i]);
    }
}

QStringList ContactsListModel::letters() const
{
    QStringList out;
    for (const auto &[letter, offset] : m_offsets)
        out << letter;
    return out;
}

double ContactsListModel::offsetOf(const QString &letter) const
{
    for (const auto &[l, offset] : m_offsets)
        if (l == letter)
            return offset;
    return -1;
}

QString ContactsListModel::letterAt(double y, double height) const
{
    const int i = contacts::letterIndexAt(y, height, int(m_offsets.size()));
    return i < 0 ? QString() : m_offsets[size_t(i)].first;
}

int ContactsListModel::rowOf(qint64 personId) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].contact && m_rows[i].contact->peerId == personId)
            return int(i);
    return -1;
}

std::optional<Contact> ContactsListModel::contactAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || !m_rows[size_t(row)].contact)
        return std::nullopt;
    return *m_rows[size_t(row)].contact;
}

} // namespace velmora
