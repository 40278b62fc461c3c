/*
 * Carries preferences, the secure store and account folders from older product folders into the
 * current one. migrateWindowsData prepares the current folders, reads the marker with the finished
 * names and then works through the older names in turn. The helpers report failure by throwing;
 * each step's exception is caught and logged, so the other steps still run. A name enters the
 * marker only when all its steps succeeded, otherwise the next run tries it again. Current
 * preferences and an existing secure store take precedence over older ones.
 */
#include "data_migration.h"

#include "core/json/json.h"
#include "core/state/async_value.h"
#include "data/legacy_migration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <stdexcept>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcMigration, "velmora.app")

const QString kMarker = QStringLiteral(".legacy-migrated");

struct Folders {
    QString data;
    QString config;
};

// Builds paths only; neither folder has to exist.
Folders inside(const MakerFolders &makers, const QString &name)
{
    return {QDir(makers.data).filePath(name), QDir(makers.config).filePath(name)};
}

void logSkipped(const QString &what, const std::exception_ptr &error)
{
    qCWarning(lcMigration).noquote() << QStringLiteral("Windows data migration skipped ") + what +
                                            QStringLiteral(": ") + exceptionText(error);
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

// The replacement reaches the target whole or not at all; the old target stays until then.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The checks run in order, and commit() is what puts the new file in place. If an earlier one
    // fails, commit() is not reached and QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write ") + path);
}

// Copies a file that the target folder does not have yet, checking what arrived; a copy that
// does not match is removed again (the source is never touched).
void copyVerified(const QString &from, const QString &to)
{
    const QByteArray bytes = readFile(from);
    writeAtomically(to, bytes);
    if (readFile(to) != bytes) {
        // A bad copy must not stay: migrateSecureStore skips a target that exists, so the next run
        // would take it for finished.
        QFile::remove(to);
        fail(QStringLiteral("the copy of ") + from + QStringLiteral(" does not match"));
    }
}

// A missing, unreadable or malformed marker gives an empty list, which means that every older
// folder is tried again.
QStringList readMarker(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Json value = parseJson(file.readAll());
    if (value.is_discarded() || !value.is_array())
        return {};
    QStringList names;
    // An item that is no string is kept as its JSON text, so 5 becomes "5" and is written back as
    // a string.
    for (const Json &item : value)
        names.append(item.is_string() ? toQString(item.get<std::string>()) : compactJsonText(item));
    return names;
}

void writeMarker(const QString &path, const QStringList &names)
{
    Json list = Json::array();
    for (const QString &name : names)
        list.push_back(toJson(name));
    writeAtomically(path, QByteArray::fromStdString(compactJson(list)));
}

// Fills the keys that the current preferences lack from the older ones; never overwrites.
void migratePreferences(const QString &older, const QString &current)
{
    if (!QFileInfo::exists(older))
        return;
    // With no current file there is nothing to merge, so the older one is copied byte for byte.
    if (!QFileInfo::exists(current)) {
        copyVerified(older, current);
        return;
    }
    const QByteArray olderBytes = readFile(older);
    const QByteArray currentBytes = readFile(current);
    for (const QByteArray *bytes : {&olderBytes, &currentBytes}) {
        // Stateless makes a sequence cut off at the end of the file an error instead of input to
        // be continued.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() converts lazily; storing the result in a QString runs the conversion, so
        // hasError() must come after it.
        const QString text = decoder.decode(*bytes);
        if (decoder.hasError())
            fail(QStringLiteral("the preferences are not UTF-8 text"));
    }
    const Json olderValue = parseJson(olderBytes);
    Json merged = parseJson(currentBytes);
    // Preferences that are not an object are left alone without an error, so this step still
    // counts as done.
    if (!olderValue.is_object() || !merged.is_object())
        return;
    bool added = false;
    for (const auto &[key, value] : olderValue.items()) {
        // Only top-level keys are compared: older {"a":1,"b":2} and current {"a":5} give
        // {"a":5,"b":2}. A nested object present in both keeps its current content whole.
        if (!merged.contains(key)) {
            merged[key] = value;
            added = true;
        }
    }
    // When no key was missing, the current file is not rewritten.
    if (added)
        writeAtomically(
            current,
            QByteArray::fromStdString(merged.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n');
}

void migrateSecureStore(const QString &older, const QString &current)
{
    // The store is copied whole or left out; two existing stores are never merged.
    if (QFileInfo::exists(older) && !QFileInfo::exists(current))
        copyVerified(older, current);
}

// Tries every account folder before it reports a failure, so one broken account does not hold back
// the rest. The paths are held by value because the coroutine suspends between folders.
QCoro::Task<> migrateAccounts(QString older, QString current)
{
    const QDir accounts(QDir(older).filePath(QStringLiteral("accounts")));
    if (!accounts.exists())
        co_return;
    int failed = 0;
    // Links are not followed: only folders that lie in the older folder are carried over.
    const auto entries = accounts.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(current).filePath(QStringLiteral("accounts/") + entry.fileName());
        std::exception_ptr error;
        try {
            co_await migrateLegacyChatFolder(entry.filePath(), target);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            logSkipped(entry.filePath(), error);
            ++failed;
        }
    }
    // Throwing only now lets the caller keep this name out of the marker after the other accounts
    // have been carried over.
    if (failed > 0)
        fail(QString::number(failed) + QStringLiteral(" account folder(s) failed to migrate"));
}

} // namespace

// An unknown or uncreatable folder ends the run with an exception before any older data is read.
// Later step failures are only logged.
QCoro::Task<> migrateWindowsData(MakerFolders makers, MigrationFiles files)
{
    if (makers.data.isEmpty() || makers.config.isEmpty())
        fail(QStringLiteral("the application-data folder is unknown"));
    const Folders current = inside(makers, QString::fromLatin1(kProductFolderName));
    for (const QString &folder : {current.data, current.config}) {
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("cannot create ") + folder);
        // Only a folder created here is limited to its owner; an existing one keeps its
        // permissions.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString marker = QDir(current.data).filePath(kMarker);
    QStringList done = readMarker(marker);

    // The order matters: each pass fills only what is still missing, so if two older folders hold
    // the same preference key, the earlier name wins.
    for (const QString &name :
         {QStringLiteral("Mirel Dovra"), QStringLiteral("Zentarq"), QStringLiteral("Velmora")}) {
        if (done.contains(name))
            continue;
        const Folders older = inside(makers, name);
        // A name without folders is not put in the marker, so it is looked for again on the next
        // run.
        if (!QFileInfo(older.data).isDir() && !QFileInfo(older.config).isDir())
            continue;
        bool complete = true;
        // Catches per step, so failed preferences do not stop the secure store from being copied,
        // yet still mark the name as incomplete.
        auto step = [&](const auto &run) {
            try {
                run();
            } catch (...) {
                logSkipped(name, std::current_exception());
                complete = false;
            }
        };
        step([&] {
            migratePreferences(QDir(older.config).filePath(files.preferences),
                               QDir(current.config).filePath(files.preferences));
        });
        step([&] {
            // Without a secure store name there is nothing to copy, and the step succeeds.
            if (!files.secureStore.isEmpty())
                migrateSecureStore(QDir(older.data).filePath(files.secureStore),
                                   QDir(current.data).filePath(files.secureStore));
        });
        // The step lambda calls its argument synchronously and cannot await it, so the accounts
        // need their own try block here.
        std::exception_ptr accountsError;
        try {
            co_await migrateAccounts(older.data, current.data);
        } catch (...) {
            accountsError = std::current_exception();
        }
        if (accountsError) {
            logSkipped(name, accountsError);
            complete = false;
        }
        // The marker is saved after each finished name, so an interruption during the second keeps
        // the first recorded. A failed marker write is not caught here and ends the run.
        if (complete) {
            done.append(name);
            writeMarker(marker, done);
        }
    }
}

} // namespace velmora
