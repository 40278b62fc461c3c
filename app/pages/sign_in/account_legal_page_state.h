#pragma once

#include "core/json/json.h"
#include "core/state/async_value.h"
#include "ui/page_state.h"

#include "kestrio_ui/choice_value.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// One paragraph of a legal document; the heading is empty for a one-line paragraph.
struct LegalParagraphValue {
    Q_GADGET
    QML_VALUE_TYPE(legalParagraph)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QString body MEMBER body)
public:
    QString heading;
    QString body;
    bool operator==(const LegalParagraphValue &) const = default;
};

// "/legal": the terms of service and the privacy policy of the security policy, one at a
// time. Both documents are built once loaded so each keeps its own scroll position.
class AccountLegalPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    // The two documents to switch between: value 0 the terms, 1 the privacy policy.
    Q_PROPERTY(QList<velmora::ChoiceValue> documents READ documents NOTIFY changed)
    Q_PROPERTY(QList<velmora::LegalParagraphValue> terms READ terms NOTIFY changed)
    Q_PROPERTY(QList<velmora::LegalParagraphValue> privacy READ privacy NOTIFY changed)

public:
    explicit AccountLegalPageState(QObject *parent = nullptr);
    explicit AccountLegalPageState(ProviderContainer &container, QObject *parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int value);
    bool loading() const { return !m_policy.hasValue() && !m_policy.hasError(); }
    bool failed() const;
    QString errorText() const;
    QString version() const;
    ChoiceList documents() const;
    QList<LegalParagraphValue> terms() const { return document("terms"); }
    QList<LegalParagraphValue> privacy() const { return document("privacy"); }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();

private:
    void start();
    QList<LegalParagraphValue> document(const char *kind) const;
    const Json &legal() const;

    int m_selected = 0;
    AsyncValue<Json> m_policy;
};

} // namespace velmora
