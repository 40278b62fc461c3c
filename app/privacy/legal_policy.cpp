/*
 * Loads the shipped policy, checks its outline and turns its parts into titles and texts for
 * display. Loading reads and parses the file, and the LegalPolicy constructor then insists on an
 * object with a text version, so an existing policy has one. Other fields are optional and read as
 * empty when they are absent or of another type. The keys in the document table are also the field
 * names in the JSON, which is how a chosen document finds its body.
 */
#include "privacy/legal_policy.h"

#include "core/api/format_exception.h"

#include <QFile>
#include <QStringList>

namespace velmora {

LegalPolicy::LegalPolicy(Json document) : m_document(std::move(document))
{
    if (!m_document.is_object())
        throw FormatException(QStringLiteral("The legal policy is not a JSON object"));
    if (!jsonField(m_document, "version").is_string())
        throw FormatException(QStringLiteral("The legal policy has no version"));
}

QString LegalPolicy::version() const
{
    // Needs no check of its own, since the constructor has refused a document without a text
    // version.
    return toQString(m_document.at("version").get<std::string>());
}

QString LegalPolicy::text(const QString &key) const
{
    const Json &value = jsonField(m_document, key.toStdString().c_str());
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

std::vector<Json> LegalPolicy::items(const QString &key) const
{
    std::vector<Json> out;
    const Json &value = jsonField(m_document, key.toStdString().c_str());
    if (!value.is_array())
        return out;
    // Entries that are not objects are skipped: [{"name": "a"}, 3] gives one item. The result
    // holds copies.
    for (const Json &item : value)
        if (item.is_object())
            out.push_back(item);
    return out;
}

LegalPolicy loadLegalPolicy()
{
    return loadLegalPolicy(QStringLiteral(":/assets/legal/policy.json"));
}

LegalPolicy loadLegalPolicy(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatException(QStringLiteral("The legal policy cannot be read"));
    const Json document = parseJson(file.readAll());
    // Tested before the constructor, which would report broken JSON as a document that is not an
    // object.
    if (document.is_discarded())
        throw FormatException(QStringLiteral("The legal policy is not valid JSON"));
    return LegalPolicy(document);
}

const std::vector<PolicyDocument> &policyDocuments()
{
    // Built on the first call and kept, so the returned reference stays valid.
    // PolicyDocumentsModel uses the position in this table as its row.
    static const std::vector<PolicyDocument> documents{
        {QStringLiteral("terms"), QStringLiteral("用户协议")},
        {QStringLiteral("privacy"), QStringLiteral("隐私政策")},
        {QStringLiteral("information"), QStringLiteral("个人信息收集清单")},
        {QStringLiteral("permissions"), QStringLiteral("系统权限与后台行为说明")},
        {QStringLiteral("components"), QStringLiteral("第三方组件与信息共享清单")},
    };
    return documents;
}

QString policyDocumentTitle(const QString &key)
{
    for (const PolicyDocument &document : policyDocuments())
        if (document.key == key)
            return document.title;
    return QStringLiteral("隐私说明");
}

// Entries A with detail x and B with detail y give "A\nx\n\nB\ny". A key the policy does not hold
// gives an empty text.
QString policyDocumentBody(const LegalPolicy &policy, const QString &key)
{
    if (key == QLatin1String("terms") || key == QLatin1String("privacy"))
        return policy.text(key);
    QStringList entries;
    for (const Json &item : policy.items(key))
        entries.append(jsonText(jsonField(item, "name")) + QLatin1Char('\n') +
                       jsonText(jsonField(item, "detail")));
    return entries.join(QStringLiteral("\n\n"));
}

} // namespace velmora
