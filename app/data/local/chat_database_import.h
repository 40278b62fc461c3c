#pragma once

#include "core/json/json.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ChatDatabase;
class TransferFiles;

// Merges unpacked transfer records into the store as one transaction: new messages are
// added, a transferred recall replaces a stored message that is not recalled, stored
// entries otherwise win, cleared history stays cleared, and conversation rows and
// values are only added where none exist. `entriesPath` holds one entries row (JSON
// row form) per line and is streamed on the store's worker (opened through `files`, the
// disk when none). Returns the entries written.
QCoro::Task<int> importTransfer(ChatDatabase &database, QString entriesPath, std::vector<Json> conversations,
                                std::vector<Json> values, QString folder, QSet<QString> attachmentNames,
                                const TransferFiles *files = nullptr);

// Whether a key-value name travels with a transfer.
bool transferValueTravels(const QString &name);

} // namespace velmora
