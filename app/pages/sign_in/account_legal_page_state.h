#pragma once

#include "core/json/json.h"
#include "core/state/async_value.h"
#include "ui/page_state.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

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
    // Paragraphs as {heading, body}; heading is empty for a one-line paragraph.
    Q_PROPERTY(QVariantList terms READ terms NOTIFY changed)
    Q_PROPERTY(QVariantList privacy READ privacy NOTIFY changed)

public:
    explicit AccountLegalPageState(QObject *parent = nullptr);
    explicit AccountLegalPageState(ProviderContainer &container, QObject *parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int value);
    bool loading() const { return !m_policy.hasValue() && !m_policy.hasError(); }
    bool failed() const;
    QString errorText() const;
    QString version() const;
    QVariantList terms() const { return document("terms"); }
    QVariantList privacy() const { return document("privacy"); }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();

private:
    void start();
    QVariantList document(const char *kind) const;
    const Json &legal() const;

    int m_selected = 0;
    AsyncValue<Json> m_policy;
};

} // namespace velmora
