#pragma once

#include "core/json/json.h"

#include <QString>
#include <vector>

namespace velmora {

// The legal policy document that ships with the app: a JSON object with a text "version",
// the texts "summary", "terms" and "privacy", and the lists "information", "permissions" and
// "components" of {"name", "detail"} objects.
class LegalPolicy {
public:
    // Throws FormatException unless the document is an object with a text "version".
    explicit LegalPolicy(Json document);

    QString version() const;
    // The text under the key, "" when absent or not text.
    QString text(const QString &key) const;
    // The objects of the array under the key; empty when absent.
    std::vector<Json> items(const QString &key) const;
    const Json &document() const { return m_document; }

private:
    Json m_document;
};

// The shipped "assets/legal/policy.json". Throws when it is missing or not a valid policy.
LegalPolicy loadLegalPolicy();
// The same from another file (tests).
LegalPolicy loadLegalPolicy(const QString &path);

// The documents a reader can open, in the order they are listed.
struct PolicyDocument {
    QString key;
    QString title;
};
const std::vector<PolicyDocument> &policyDocuments();
// The title of the document, "隐私说明" for a key that is not in the table.
QString policyDocumentTitle(const QString &key);
// "terms" and "privacy" are texts; every other document is its entries, each its name, a line
// break and its detail, separated by empty lines.
QString policyDocumentBody(const LegalPolicy &policy, const QString &key);

} // namespace velmora
