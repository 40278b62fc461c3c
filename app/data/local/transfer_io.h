#pragma once

// File access of the chat-history transfer and its import: every write, flush and close
// is checked, a read error is an error (never the end of a file), and what is written is
// owner-only. The files are opened through TransferFiles, which tests replace with
// devices that fail the way a full or broken disk does.

#include <QFileDevice>
#include <QString>
#include <memory>

namespace velmora {

namespace transfer_file {
inline constexpr int kMaxLineLength = 262144;
inline constexpr int kReadBlock = 65536;
} // namespace transfer_file

class TransferFiles {
public:
    virtual ~TransferFiles() = default;
    // Open for reading; none when the file cannot be opened.
    virtual std::unique_ptr<QFileDevice> openRead(const QString &path) const;
    // Created or truncated, owner-only; none when it cannot be.
    virtual std::unique_ptr<QFileDevice> openWrite(const QString &path) const;

    static const TransferFiles &standard();
};

// Thrown as FormatException "Transfer write failed" / "Transfer read failed"; the device's
// own reason goes to the log.
[[noreturn]] void transferWriteFailed(const QFileDevice &device);
[[noreturn]] void transferReadFailed(const QFileDevice &device);

// A file written in full or not at all: every call throws on failure.
class TransferOutput {
public:
    TransferOutput(const QString &path, const TransferFiles &files = TransferFiles::standard());
    ~TransferOutput();
    TransferOutput(const TransferOutput &) = delete;
    TransferOutput &operator=(const TransferOutput &) = delete;

    void write(const char *data, qint64 size);
    void flush();
    // Flushes and closes; the file is complete once this returned.
    void close();

private:
    std::unique_ptr<QFileDevice> m_file;
};

// Up to `size` bytes; 0 only at the end of the file; throws on a read error.
qint64 readChecked(QFileDevice &device, char *data, qint64 size);

// Splits a records file into lines incrementally, with the reader's limits: a line of
// more than 262,144 characters is "Oversized transfer record", text after the last line
// feed is "Truncated transfer record", malformed UTF-8 is an error, and so is a read
// error of the file.
class TransferLineReader {
public:
    explicit TransferLineReader(const QString &path, const TransferFiles &files = TransferFiles::standard());
    ~TransferLineReader();
    // The next line without its line feed; false at the end of the file.
    bool next(QString &line);

private:
    void fill();

    std::unique_ptr<QFileDevice> m_file;
    QByteArray m_pending;
    QString m_buffer;
    qsizetype m_start = 0;
    qsizetype m_scanned = 0;
    bool m_eof = false;
};

// Removes what a crash can leave of a transfer in an account folder: plaintext records of
// an export ("transfers/*.records") and the records and staged entries of an import
// ("migrated/transfer-*/records", ".../entries"; a staging folder left empty goes too).
void removeTransferLeftovers(const QString &accountFolder);

} // namespace velmora
