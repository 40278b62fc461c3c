#pragma once

// The records (top-ups or withdrawals) and the ledger of one currency: one paged list,
// newest first, grouped by month, that asks for the next page near its end.

#include "data/errand_models.h"
#include "kestrio_ui/overlays.h"
#include "pages/wallet_page/money_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// The rows of a bill list: each with its month and its place in that month's card.
class BillsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the list's page")
public:
    enum Roles {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        AmountRole,
        StatusRole,
        AmountToneRole,
        StatusToneRole,
        NoteRole,
        MonthRole,
        GroupIndexRole,
        GroupCountRole,
    };
    Q_ENUM(Roles)
    struct Row {
        wallet::BillLine line;
        QString month;
        int groupIndex = 0;
        int groupCount = 1;
        bool operator==(const Row &) const = default;
    };

    explicit BillsModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row> &rows() const { return m_rows; }

    // Appends rows (months as given); the last month's card grows when the page continues it.
    void append(std::vector<std::pair<wallet::BillLine, QString>> lines);
    void clear();

private:
    std::vector<Row> m_rows;
};

// The paged state both lists share: at most one load at a time, the first page when made.
class BillsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(velmora::BillsModel *model READ model CONSTANT)
public:
    explicit BillsPageState(QObject *parent = nullptr);
    explicit BillsPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const;
    bool hasMore() const { return m_next >= 1 && !m_loading; }
    virtual QString title() const = 0;
    virtual QString emptyText() const = 0;
    BillsModel *model() const { return m_model; }
    bool loaded() const { return m_loaded; }
    std::int64_t next() const { return m_next; }
    bool loading() const { return m_loading; }

    // The next page, or the first with `reset`; dropped while a load runs.
    Q_INVOKABLE void more(bool reset = false);
    QCoro::Task<> loadMore(bool reset);
    // The list's distance to its end moved: under 400 pixels asks for more.
    Q_INVOKABLE void scrolled(double remaining);

signals:
    void changed();
    // A load started by a pull-to-refresh or a retry ended.
    void refreshed();

protected:
    // Fetches one page and hands its rows (line and month) and the next cursor.
    // A fetch runs on after its page may be gone, so what it read travels in the page, never
    // through the state's own members.
    struct Page {
        std::vector<std::pair<wallet::BillLine, QString>> lines;
        std::int64_t next = 0;
        std::vector<MoneyRecord> records; // top-ups and withdrawals as read, for their sheets
    };
    virtual QCoro::Task<Page> fetch(std::int64_t before) = 0;
    // Called on success, before the rows are added.
    virtual void took(Page &page, bool reset)
    {
        Q_UNUSED(page);
        Q_UNUSED(reset);
    }

    BillsModel *m_model;

private:
    bool m_loading = false;
    bool m_loaded = false;
    std::int64_t m_next = 0;
    std::exception_ptr m_error;
};

class LedgerPageState : public velmora::BillsPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currencyCode READ currencyCode WRITE setCurrencyCode NOTIFY changed)
    Q_PROPERTY(QString currencyTitle READ currencyTitle WRITE setCurrencyTitle NOTIFY changed)
public:
    explicit LedgerPageState(QObject *parent = nullptr);
    explicit LedgerPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString currencyCode() const { return m_code; }
    void setCurrencyCode(const QString &code);
    QString currencyTitle() const { return m_title; }
    void setCurrencyTitle(const QString &title);
    QString title() const override;
    QString emptyText() const override;

protected:
    QCoro::Task<Page> fetch(std::int64_t before) override;

private:
    QString m_code;
    QString m_title;
    bool m_started = false;
};

// One record's detail sheet.
struct RecordSheetValue {
    Q_GADGET
    QML_VALUE_TYPE(recordSheetValue)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString amount MEMBER amount)
    Q_PROPERTY(QStringList labels MEMBER labels)
    Q_PROPERTY(QStringList values MEMBER values)
    Q_PROPERTY(bool canCancel MEMBER canCancel)
public:
    QString title;
    QString amount;
    QStringList labels;
    QStringList values;
    bool canCancel = false;
    bool operator==(const RecordSheetValue &) const = default;
};

class RecordsPageState : public velmora::BillsPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool withdrawals READ withdrawals WRITE setWithdrawals NOTIFY changed)
    Q_PROPERTY(velmora::RecordSheetValue sheet READ sheet NOTIFY sheetRequested)
public:
    explicit RecordsPageState(QObject *parent = nullptr);
    explicit RecordsPageState(ProviderContainer &container, QObject *parent = nullptr);

    bool withdrawals() const { return m_withdrawals; }
    void setWithdrawals(bool withdrawals);
    QString title() const override;
    QString emptyText() const override;
    RecordSheetValue sheet() const { return m_sheet; }
    const std::vector<MoneyRecord> &records() const { return m_records; }

    // A tap on row `row`: a QR top-up opens its order, any other record its sheet.
    Q_INVOKABLE void open(int row);
    QCoro::Task<> openRecord(MoneyRecord record);
    static RecordSheetValue sheetOf(const MoneyRecord &record, bool withdrawals);

signals:
    // The view shows `sheet` and finishes `result` with true for "撤回".
    void sheetRequested(velmora::QelOverlayResult *result);

protected:
    QCoro::Task<Page> fetch(std::int64_t before) override;
    void took(Page &page, bool reset) override;

private:
    QCoro::Task<> cancelWithdrawal(std::int64_t id);

    bool m_withdrawals = false;
    bool m_started = false;
    std::vector<MoneyRecord> m_records;
    RecordSheetValue m_sheet;
};

} // namespace velmora
