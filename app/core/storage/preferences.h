#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QVariant;

namespace velmora {

// The preferences store: texts, integers, booleans and text lists under dotted keys, kept in
// one file holding a JSON object. Every write is on disk before it answers true; when it
// answers false nothing changed, not even in memory. UI thread only.
class Preferences {
public:
    // Opens the store over its file, creating the folder (private to the user) when missing.
    // A file that is not a JSON object is kept beside it as "<name>.unreadable" and the store
    // starts empty. Throws std::runtime_error when the folder cannot be made or the
    // unreadable file cannot be kept.
    static std::shared_ptr<Preferences> open(const QString &filePath);
    // Over the file as it is, without those preparations.
    explicit Preferences(QString filePath);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    const QString &filePath() const { return m_path; }

    // Each answers none when the key is absent or holds a value of another type.
    std::optional<QString> string(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    // A stored number, integer or not.
    std::optional<double> real(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    bool contains(const QString &key) const;

    bool setString(const QString &key, const QString &value);
    bool setInteger(const QString &key, qint64 value);
    bool setBoolean(const QString &key, bool value);
    bool setReal(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);
    // Removing an absent key succeeds.
    bool remove(const QString &key);

    // Told of every write and removal that reached the file, with its key (diagnostics, tests).
    using WriteObserver = std::function<void(const QString &key)>;
    void setWriteObserver(WriteObserver observer) { m_observer = std::move(observer); }

    // The same store as QSettings, for code written against it; its writes reach the same file.
    QSettings &settings();

    // The QSettings format of the store's file.
    static int format();

private:
    bool write(const QString &key, const QVariant *value);

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    WriteObserver m_observer;
};

} // namespace velmora
