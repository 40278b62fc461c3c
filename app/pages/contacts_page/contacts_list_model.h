#pragma once

// The contacts list as rows of fixed extent: three entry rows, then per index section a header
// and its friends, then the footer. Changes arrive as inserts, removals, moves and data
// changes (a pin moves one row), never as a reset; jump offsets follow from the row counts.

#include "pages/contacts_page/contacts_rules.h"
#include "realtime/contact_index.h"

#include "ui/keyed_rows_model.h"

#include <QStringList>
#include <memory>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace velmora {

// One row: an entry row (0 new friends, 1 groups, 2 applications), a section header, a friend
// or the footer; first and last within its card.
struct ContactsListRow {
    enum class Kind { Entry, Header, Contact, Footer };
    Kind kind = Kind::Entry;
    int entry = 0;
    QString letter;
    // Shared, never changed: a row is small, so making and diffing thousands stays cheap.
    std::shared_ptr<const Contact> contact;
    bool first = false;
    bool last = false;
    // Identity across changes: the kind and the entry, letter or person.
    qint64 key() const;
    // By value, the contact included.
    bool operator==(const ContactsListRow &other) const;
};

class ContactsListModel : public KeyedRowsModel<ContactsListRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the contacts page")
public:
    using Row = ContactsListRow;
    using Kind = ContactsListRow::Kind;
    enum Roles {
        KindRole = Qt::UserRole + 1,
        EntryRole,    // 0 new friends, 1 groups, 2 applications
        LetterRole,   // the section's letter (headers and contacts)
        TitleRole,    // entry label, header text, display name, footer text
        SubtitleRole, // the nickname line of a friend with a remark
        PersonIdRole,
        NameRole,
        AvatarRole,
        SelectedRole,
        FirstRole, // first row of its card
        LastRole,  // last row of its card
    };
    Q_ENUM(Roles)

    explicit ContactsListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The friends in the contacts state's order and the pins: the rows change to match.
    void setContent(const QList<Contact> &friends, const ContactPinMap &pins);
    void setChinese(bool chinese);
    void setSelected(std::optional<qint64> personId);
    void setTextScale(double scale);

    const contacts::Extents &extents() const { return m_extents; }
    QStringList letters() const;
    qsizetype friendCount() const { return m_friends; }
    // Where the letter's header starts: 3R, then H and R per friend for each earlier section;
    // -1 for a letter not shown.
    Q_INVOKABLE double offsetOf(const QString &letter) const;
    // The letter under `y` on an index bar of `height`; empty without letters.
    Q_INVOKABLE QString letterAt(double y, double height) const;
    // The row of the friend, or -1.
    int rowOf(qint64 personId) const;
    std::optional<Contact> contactAt(int row) const;

private:
    // Takes the sections' contacts: each is copied once, by the index, on its way into a row.
    static std::vector<Row> rowsFor(QList<ContactSection> sections);

    std::vector<std::pair<QString, double>> m_offsets;
    qsizetype m_friends = 0;
    bool m_chinese = true;
    std::optional<qint64> m_selected;
    double m_scale = 1;
    contacts::Extents m_extents;
    std::vector<qsizetype> m_sectionSizes;
};

} // namespace velmora
