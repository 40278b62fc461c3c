#pragma once

// The report page: the reason, the messages picked as evidence, and one request whose body is
// fixed at the first attempt so that a retry sends the very same body (its request key
// included). The evidence picker offers the room's newest stored messages.

#include "pages/chat_report_page/chat_report_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

struct EvidenceValue {
    Q_GADGET
    QML_VALUE_TYPE(evidenceValue)
    Q_PROPERTY(double messageId READ messageIdValue)
    Q_PROPERTY(QString preview MEMBER preview)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    qint64 messageId = 0;
    QString preview;
    bool selected = false;
    double messageIdValue() const { return double(messageId); }
    bool operator==(const EvidenceValue &) const = default;
};

class EvidencePickerState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QList<velmora::EvidenceValue> candidates READ candidates NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)

public:
    explicit EvidencePickerState(QObject *parent = nullptr);
    explicit EvidencePickerState(ProviderContainer &container, QObject *parent = nullptr);

    // Loads the room's candidates once, starting from the ids already picked.
    Q_INVOKABLE void open(double roomId, const QList<double> &selected);
    QCoro::Task<> load(qint64 roomId, QList<qint64> selected);

    bool loaded() const { return m_loaded; }
    QList<EvidenceValue> candidates() const;
    QString countLine() const;
    const QList<qint64> &selected() const { return m_selected; }

    Q_INVOKABLE void toggle(double messageId);
    // What Done hands back.
    QList<chat_report::Evidence> result() const;

Q_SIGNALS:
    void changed();

private:
    bool m_loaded = false;
    QList<chat_report::Evidence> m_candidates;
    QList<qint64> m_selected;
};

class ChatReportPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue NOTIFY changed)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY changed)
    Q_PROPERTY(QList<velmora::EvidenceValue> evidence READ evidenceValues NOTIFY changed)
    Q_PROPERTY(QList<double> evidenceIds READ evidenceIds NOTIFY changed)
    Q_PROPERTY(QString evidenceSubtitle READ evidenceSubtitle NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The reason, the evidence row and its remove buttons: off while sending and once a body
    // is fixed.
    Q_PROPERTY(bool editable READ editable NOTIFY changed)

public:
    explicit ChatReportPageState(QObject *parent = nullptr);
    explicit ChatReportPageState(ProviderContainer &container, QObject *parent = nullptr);

    // The page's fields; the message, when it has an id, is the first evidence.
    Q_INVOKABLE void setUp(double userId, double roomId, double messageId, const QString &excerpt);

    double roomIdValue() const { return double(m_roomId); }
    QString reason() const { return m_reason; }
    void setReason(const QString &reason);
    QList<EvidenceValue> evidenceValues() const;
    QList<double> evidenceIds() const;
    QString evidenceSubtitle() const;
    QString errorText() const { return m_errorText; }
    bool editable() const { return !busy() && !m_frozen; }
    const QList<chat_report::Evidence> &evidence() const { return m_evidence; }
    const std::optional<Json> &frozenBody() const { return m_frozen; }

    Q_INVOKABLE void removeEvidence(double messageId);
    // Done in the picker: its result replaces the evidence.
    Q_INVOKABLE void applyPicked(velmora::EvidencePickerState *picker);
    void setEvidence(QList<chat_report::Evidence> evidence);
    Q_INVOKABLE void submit();
    QCoro::Task<> submitReport();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    QString m_reason;
    QString m_requestKey;
    QList<chat_report::Evidence> m_evidence;
    std::optional<Json> m_frozen;
    QString m_errorText;
};

} // namespace velmora
