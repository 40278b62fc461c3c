#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class TransferFiles;

// Moves one account's chat history between installations: the delivered entries,
// conversation rows, the values that travel and the attachment files they point to,
// written as records, compressed and sealed with a password-derived key.
class ChatTransfer {
public:
    // `files` opens what the transfer reads and writes (the disk when none).
    ChatTransfer(ChatDatabase &database, QString folder, QString scope, const TransferFiles *files = nullptr);

    static QByteArray magic();

    // Writes "transfers/velmora-<µs>.qxchat" and returns its path.
    QCoro::Task<QString> exportFile(QString password);
    // Imports a transfer file into the store; returns the number of entries written.
    QCoro::Task<int> importFile(QString file, QString password);

    // The records text of this store and folder.
    QCoro::Task<> writeRecords(QString file);
    // Checks a records text, stages its entries and files, and merges them into the store.
    QCoro::Task<int> applyRecords(QString recordsFile, QString stagingFolder);
    // Runs a step with a fresh "migrated/transfer-*" folder and the records path in it;
    // on failure the folder is removed again.
    using StagedStep = std::function<QCoro::Task<int>(QString recordsPath, QString stagingFolder)>;
    QCoro::Task<int> inStaging(StagedStep step);
    // Merges another store (an older installation's) through unencrypted records.
    QCoro::Task<int> mergeDatabase(ChatDatabase &other, QString otherFolder);

    const QString &folder() const { return m_folder; }
    const QString &scope() const { return m_scope; }

private:
    static QCoro::Task<int> importStep(ChatTransfer &self, QString file, QString password, QString records,
                                       QString staging);
    static QCoro::Task<int> mergeStep(ChatTransfer &self, ChatDatabase &other, QString otherFolder,
                                      QString records, QString staging);

    ChatDatabase &m_database;
    QString m_folder;
    QString m_scope;
    const TransferFiles *m_files;
};


// The file name under which an attachment travels: SHA-256 hex of the real path, plus
// its lower-cased extension when that is a dot and 1 to 10 of a-z or 0-9.
QString transferNameFor(const QString &realPath);
bool isTransferName(const QString &name);

} // namespace velmora
