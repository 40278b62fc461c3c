#pragma once

// Identity verification: the state of the user's request, the notice on identity data that
// must be agreed to (on every opening) before anything is picked, and the form of name,
// identity number and both sides of the card.

#include "data/errand_models.h"
#include "ui/page_state.h"
#include "ui/upload_field.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class VerifyPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int view READ viewValue NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString verifiedTitle READ verifiedTitle NOTIFY changed)
    Q_PROPERTY(QString rejectedText READ rejectedText NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString idNumber READ idNumber NOTIFY changed)
    Q_PROPERTY(int idCaret READ idCaret NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    Q_PROPERTY(QString idNumberError READ idNumberError NOTIFY changed)
    Q_PROPERTY(QString frontError READ frontError NOTIFY changed)
    Q_PROPERTY(QString backError READ backError NOTIFY changed)
    Q_PROPERTY(QString submitError READ submitError NOTIFY changed)
    Q_PROPERTY(QString frontLabel READ frontLabel CONSTANT)
    Q_PROPERTY(QString backLabel READ backLabel CONSTANT)
public:
    enum View { Loading, Failed, Approved, Pending, Notice, Form };
    Q_ENUM(View)
    // The form's fields, in the order errors are looked for.
    enum Field { NameField, IdNumberField, FrontField, BackField };
    Q_ENUM(Field)

    explicit VerifyPageState(QObject *parent = nullptr);
    explicit VerifyPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~VerifyPageState() override;

    View view() const;
    int viewValue() const { return int(view()); }
    QString loadError() const;
    const std::optional<VerifyStatus> &status() const { return m_status; }
    QString verifiedTitle() const;
    QString rejectedText() const;
    QString name() const { return m_name; }
    void setName(const QString &text);
    QString idNumber() const { return m_idNumber; }
    int idCaret() const { return m_idCaret; }
    QString nameError() const;
    QString idNumberError() const;
    QString frontError() const;
    QString backError() const;
    QString submitError() const { return m_submitError; }
    QString frontLabel() const;
    QString backLabel() const;

    // The notice's agree button: the form replaces the notice.
    Q_INVOKABLE void agree();
    Q_INVOKABLE void load();
    // Every edit of the identity number field, with the caret where the edit left it.
    Q_INVOKABLE void editIdNumber(const QString &text, int caret);
    // The two photo fields of the form (QML hands them over once made).
    Q_INVOKABLE void attachUploads(int field, velmora::UploadFieldState *uploads);
    Q_INVOKABLE void submit();

signals:
    void changed();
    // The page scrolls the field into view.
    void scrollRequested(int field);
    // "暂不认证，返回".
    void closeRequested();

private:
    void start();
    QCoro::Task<> loadStatus();
    QCoro::Task<> send(QString name, QString number, std::int64_t front, std::int64_t back);
    void sendFailed(std::exception_ptr error);
    void scrollToFirstError();
    void setUploads(int field, const PickedUploads &uploads);

    std::optional<VerifyStatus> m_status;
    std::exception_ptr m_loadError;
    bool m_consent = false;
    QString m_name;
    QString m_idNumber;
    int m_idCaret = 0;
    PickedUploads m_front;
    PickedUploads m_back;
    QPointer<UploadFieldState> m_frontField;
    QPointer<UploadFieldState> m_backField;
    // A field shows its error once the user worked on it, and every field after a submit.
    bool m_touched[4] = {false, false, false, false};
    QString m_serverNameError;
    QString m_serverIdError;
    QString m_submitError;
};

} // namespace velmora
