/*
 * Keeps typed preferences in one JSON file by giving QSettings a custom format: readStore and
 * writeStore convert between the file's bytes and the settings map, with fromJson and toJsonValue
 * translating single values. open prepares the folder and the file before a Preferences is built
 * over them. The getters read through one long-lived QSettings, while the setters and remove all
 * go through write, which saves at once and undoes the change when saving fails.
 */
#include "core/storage/preferences.h"

#include "core/logging.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

// The QVariant type chosen here decides which getter answers later, because the getters compare
// type ids instead of converting. The JSON text "5" stays a QString, so integer() gives none for
// it.
QVariant fromJson(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return toQString(value.get<std::string>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qlonglong>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto n = value.get<std::uint64_t>();
        // The parser reports non-negative integers as unsigned, so 42 arrives here and becomes a
        // qlonglong, just as -42 does in the case above. Only values over 9223372036854775807
        // become a double, which may round them.
        if (n <= std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return QVariant::fromValue<qlonglong>(qlonglong(n));
        return double(n);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::array: {
        // Starting from true makes an empty array an empty QStringList, so stringList() answers an
        // empty list for it. One item that is not text turns the whole array into a QVariantList,
        // which stringList() refuses.
        bool texts = true;
        for (const Json &item : value)
            texts = texts && item.is_string();
        if (texts) {
            QStringList list;
            for (const Json &item : value)
                list.append(toQString(item.get<std::string>()));
            return list;
        }
        QVariantList list;
        for (const Json &item : value)
            list.append(fromJson(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (const auto &[key, item] : value.items())
            map.insert(toQString(key), fromJson(item));
        return map;
    }
    default:
        // A JSON null gets the type Nullptr, which toJsonValue turns back into null, so it
        // survives a rewrite of the file.
        return QVariant::fromValue(nullptr);
    }
}

Json toJsonValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return toJson(value.toString());
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Signed types are widened to 64 bits, so an int set through settings() is stored just
        // like a value from setInteger.
        return std::int64_t(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return std::uint64_t(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString &item : value.toStringList())
            list.push_back(toJson(item));
        return list;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &item : value.toList())
            list.push_back(toJsonValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = toJsonValue(it.value());
        return object;
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    default:
        // Types without a case of their own are stored as text, so they come back as a QString
        // once the file is loaded again.
        return toJson(value.toString());
    }
}

// An empty file is an empty store; anything else must be a JSON object.
bool decodeStore(const QByteArray &bytes, QSettings::SettingsMap *map)
{
    // Whitespace alone counts as empty too. The zero-byte file that open creates is accepted here.
    if (bytes.trimmed().isEmpty())
        return true;
    const Json value = parseJson(bytes);
    if (value.is_discarded() || !value.is_object())
        return false;
    // open passes null to test the bytes without converting anything.
    if (map) {
        // Only top-level members become keys: {"a.b":1} gives the key "a.b", while {"a":{"b":1}}
        // gives the key "a" holding a map.
        for (const auto &[key, item] : value.items())
            map->insert(toQString(key), fromJson(item));
    }
    return true;
}

// QSettings calls this to load the file; answering false makes it report a format error.
bool readStore(QIODevice &device, QSettings::SettingsMap &map)
{
    return decodeStore(device.readAll(), &map);
}

bool writeStore(QIODevice &device, const QSettings::SettingsMap &map)
{
    Json object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = toJsonValue(it.value());
    // Non-ASCII text is written as it is, not escaped. Invalid UTF-8 is replaced, where the
    // default handler would throw out of the QSettings callback.
    const std::string text = object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return device.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// Registers once, on first use: each registerFormat call would take another of QSettings' limited
// custom format slots and return a different id.
QSettings::Format jsonFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readStore, writeStore, Qt::CaseSensitive);
    return format;
}

// Keeps an unreadable file under a free name beside it; the rename moves it whole.
void keepAside(const QString &path)
{
    QString target = path + QStringLiteral(".unreadable");
    // QFile::rename does not overwrite, so a second unreadable file needs another name, such as
    // "x.json.unreadable-1700000000000" beside "x.json.unreadable".
    if (QFileInfo::exists(target))
        target += QLatin1Char('-') + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Throwing stops open here, before a store could write over the contents that were not saved.
    if (!QFile::rename(path, target))
        throw std::runtime_error("the unreadable preferences file could not be kept aside");
    qCWarning(lcCore).noquote() << "Preferences were unreadable and are kept as" << target;
}

} // namespace

namespace {
constexpr QFileDevice::Permissions kPrivatePreferences = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Every permission bit beyond the owner's; write tests the file against this mask.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

std::shared_ptr<Preferences> Preferences::open(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("the preferences folder could not be created");
        // Only a folder made here is narrowed; one that already existed keeps its permissions. The
        // execute bit lets the owner enter the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (info.exists()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the preferences file could not be read");
        if (!decodeStore(file.readAll(), nullptr)) {
            // Closed before the rename, because Windows refuses to rename a file that is held open
            // this way.
            file.close();
            keepAside(filePath);
        }
    }
    // Owner-only like the account folder, whatever the umask: the file is made empty (an
    // empty store) before the first write, and every rewrite keeps its mode.
    if (!QFileInfo::exists(filePath)) {
        // Reached on a first start and also after keepAside has moved the old file away.
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(filePath, kPrivatePreferences);
    return std::make_shared<Preferences>(filePath);
}

// m_path must stay declared before m_settings: filePath has been moved from by then, so the
// QSettings is built from the member.
Preferences::Preferences(QString filePath)
    : m_path(std::move(filePath)), m_settings(std::make_unique<QSettings>(m_path, jsonFormat()))
{
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
Preferences::~Preferences() = default;

int Preferences::format()
{
    return int(jsonFormat());
}

// Changes made through this reference bypass write(), so QSettings saves them on its own schedule
// and the observer is not called.
QSettings &Preferences::settings()
{
    return *m_settings;
}

std::optional<QString> Preferences::string(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // Checked by type because QVariant would otherwise convert, turning a stored 5 into "5".
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> Preferences::integer(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // A larger value has no qint64 form and would turn negative, so it answers none.
        if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return v.toLongLong();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<bool> Preferences::boolean(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<double> Preferences::real(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        // A stored integer 3 reads as 3.0 here. The reverse does not hold: integer() gives none
        // for a stored 3.0.
        if (const std::optional<qint64> n = integer(key))
            return double(*n);
        return std::nullopt;
    }
}

std::optional<QStringList> Preferences::stringList(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

bool Preferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

bool Preferences::setString(const QString &key, const QString &value)
{
    const QVariant v(value);
    return write(key, &v);
}

bool Preferences::setInteger(const QString &key, qint64 value)
{
    // The same type that fromJson produces, so integer() answers alike before and after a reload.
    const QVariant v = QVariant::fromValue<qlonglong>(value);
    return write(key, &v);
}

bool Preferences::setBoolean(const QString &key, bool value)
{
    const QVariant v(value);
    return write(key, &v);
}

bool Preferences::setReal(const QString &key, double value)
{
    const QVariant v(value);
    return write(key, &v);
}

bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    const QVariant v(value);
    return write(key, &v);
}

bool Preferences::remove(const QString &key)
{
    return write(key, nullptr);
}

// A null value means removal, which is why the setters pass a pointer to their variant.
bool Preferences::write(const QString &key, const QVariant *value)
{
    // A QSettings reports the first error it ever met, so each write asks a fresh one; they
    // all share the file's state in memory.
    QSettings writer(m_path, jsonFormat());
    // Taken before the change so that a failed save can be undone; had tells an absent key from
    // one whose value is null.
    const bool had = writer.contains(key);
    const QVariant previous = writer.value(key);
    if (value)
        writer.setValue(key, *value);
    else
        writer.remove(key);
    // Forces the save now, so that the status below covers this write.
    writer.sync();
    if (writer.status() == QSettings::NoError) {
        if (QFile::permissions(m_path) & kOthers)
            QFile::setPermissions(m_path, kPrivatePreferences);
        if (m_observer)
            m_observer(key);
        return true;
    }
    // Undoes the change in the shared state; otherwise the getters would keep answering a value
    // whose save had failed.
    if (had)
        writer.setValue(key, previous);
    else
        writer.remove(key);
    return false;
}

} // namespace velmora
