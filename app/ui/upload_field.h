#pragma once

// The upload field of the verification, delivery, dispute and bank-deposit forms: picks
// files, checks their size and kind, and sends each in chunks to the service while the
// form goes on. The forms take the annex ids of the finished items (`uploadedFileIds`).

#include "core/format/format.h"
#include "core/state/screen_state.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ErrandRepository;
class Prompts;

// One picked file: uploading while neither `annexId` nor `error` is set, then done or failed
// for good. Shared between the field and the copies of its list that owners receive.
struct PickedUpload {
    QString name;
    bool isImage = false;
    std::int64_t size = 0;
    double progress = 0;
    std::optional<std::int64_t> annexId;
    std::exception_ptr error;

    bool uploading() const { return !annexId && !error; }
};
using PickedUploads = std::vector<std::shared_ptr<PickedUpload>>;

// Whether a file name is a picture by its extension (jpg, jpeg, png, gif, webp, any case).
bool isPictureName(const QString &name);

// The annex ids of every item in order, or none while one is still uploading or has failed
// (after a toast saying which, the failure first).
std::optional<std::vector<std::int64_t>> uploadedFileIds(Prompts *prompts, const PickedUploads &uploads);

// The rows of the field, for its view.
class UploadRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the upload field")
public:
    enum Roles { NameRole = Qt::UserRole + 1, IsImageRole, ProgressRole, StateRole, SizeTextRole };
    Q_ENUM(Roles)
    enum State { Uploading, Done, Failed };
    Q_ENUM(State)

    explicit UploadRows(const PickedUploads &items, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class UploadFieldState;
    const PickedUploads &m_items;
};

class UploadFieldState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString purpose READ purpose WRITE setPurpose NOTIFY settingsChanged)
    Q_PROPERTY(int maxFiles READ maxFiles WRITE setMaxFiles NOTIFY settingsChanged)
    Q_PROPERTY(bool imagesOnly READ imagesOnly WRITE setImagesOnly NOTIFY settingsChanged)
    // The add button's own label; empty for the default one.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY settingsChanged)
    Q_PROPERTY(QString addText READ addText NOTIFY settingsChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY uploadsChanged)
    Q_PROPERTY(velmora::UploadRows *rows READ rows CONSTANT)

public:
    static constexpr std::int64_t kDefaultFileBytes = 20971520; // 20 MiB
    static constexpr std::int64_t kPictureBytes = 8388608;      // 8 MiB, after preparation

    // The owner's copy of the list, on every change of the list or of an item's outcome.
    using ChangeCallback = std::function<void(const PickedUploads &)>;
    // A chosen file and the length it states (0 when it states none).
    struct ChosenFile {
        PickedFile file;
        std::int64_t length = 0;
    };
    // What the picker chose; tests hand in bytes directly.
    using FileSource = std::function<QCoro::Task<std::vector<ChosenFile>>(bool imagesOnly)>;

    explicit UploadFieldState(QObject *parent = nullptr);
    explicit UploadFieldState(ProviderContainer &container, QObject *parent = nullptr);
    ~UploadFieldState() override;

    QString purpose() const { return m_purpose; }
    void setPurpose(const QString &purpose);
    int maxFiles() const { return m_maxFiles; }
    void setMaxFiles(int maxFiles);
    bool imagesOnly() const { return m_imagesOnly; }
    void setImagesOnly(bool imagesOnly);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString addText() const;
    bool canAdd() const { return int(m_items.size()) < m_maxFiles; }
    UploadRows *rows() const { return m_rows; }

    const PickedUploads &uploads() const { return m_items; }
    void setOnChange(ChangeCallback callback) { m_onChange = std::move(callback); }
    void setFileSource(FileSource source) { m_source = std::move(source); }

    // The add button: picks files and adds those that pass, each uploading at once.
    Q_INVOKABLE void pick();
    QCoro::Task<> pickFiles();
    // The item leaves the list at once; an upload still running goes on and records its
    // outcome on the removed item only.
    Q_INVOKABLE void remove(int row);
    // Uploads one item's bytes (not awaited by the pick).
    QCoro::Task<> startUpload(std::shared_ptr<PickedUpload> item, QByteArray bytes);

signals:
    void settingsChanged();
    void uploadsChanged();

private:
    QCoro::Task<std::vector<ChosenFile>> choose();
    void addItem(std::shared_ptr<PickedUpload> item);
    void itemChanged(const std::shared_ptr<PickedUpload> &item);
    void notifyOwner();
    void toast(const QString &text);
    std::int64_t byteLimit() const;

    QString m_purpose = QStringLiteral("task");
    int m_maxFiles = 9;
    bool m_imagesOnly = false;
    QString m_label;
    PickedUploads m_items;
    UploadRows *m_rows;
    ChangeCallback m_onChange;
    FileSource m_source;
};

} // namespace velmora
