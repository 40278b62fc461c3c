#pragma once

// The contacts list in sections: pinned contacts under "↑", then one section per initial
// of the pinyin spelling of each display name, "#" last.

#include "core/state/providers.h"
#include "data/chat_models.h"

#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;

struct ContactSection {
    QList<Contact> contacts;
    QString letter; // "↑", "A" to "Z" or "#"
    bool operator==(const ContactSection &) const = default;
};

// Person id -> when the contact was pinned (Unix milliseconds).
using ContactPinMap = QMap<std::int64_t, std::int64_t>;

// Han characters spelled in pinyin without tones or separators ("#" for one the
// transliterator cannot spell); every other character unchanged.
QString pinyinOf(const QString &text);
// The display name's pinyin, upper-cased: what contacts are sorted by.
QString contactSortKey(const Contact &contact);
QList<ContactSection> buildContactIndex(const QList<Contact> &contacts, const ContactPinMap &pins);

// The pins kept under "contacts.pinned" in the account's chat store.
class ContactPins : public AsyncNotifier<ContactPinMap> {
public:
    QCoro::Task<ContactPinMap> build(Ref ref) override;
    // Publishes the change at once; when the store refuses it the previous map comes back
    // and the failure propagates.
    QCoro::Task<> setPinned(std::int64_t personId, bool pinned);

    static ContactPinMap decode(const std::optional<QString> &stored);

private:
    std::shared_ptr<ChatDatabase> m_database;
};

extern const AsyncNotifierProvider<ContactPins> contactPinsProvider;

} // namespace velmora
