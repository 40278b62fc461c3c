#pragma once

// The files attached to an errand task: one row each, and opening a file (fetch, verify,
// keep a private copy, hand it to the desktop's default application).

#include "data/errand_models.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class ErrandRepository;
class ProviderContainer;
class ViewContext;
template <typename T> class Provider;

// Where task files are kept to be opened: a folder of this user only.
QString taskFilesFolder();
// Checks the bytes against the announced size and SHA-256 ("API_DOWNLOAD_CORRUPT"
// "Checksum", nothing written), then writes "<id>_<safe name>" into the folder, readable by
// this user only, replacing an older copy; answers its path.
QCoro::Task<QString> saveTaskFile(QByteArray bytes, ErrandFileAccess access, ErrandFileRef file, QString folder);

// What a tap opens of a kept task file: the file, or for a program its folder, so that a
// received program never starts from a tap.
QString taskFileOpenTarget(const QString &path);

// Hands a local file to the desktop's default application; false when none takes it.
using LocalFileOpener = std::function<bool(const QString &path)>;
extern const Provider<LocalFileOpener> &localFileOpenerProvider;

// The whole flow under the error guard: every failure is a toast while the view is shown.
QCoro::Task<> openTaskFile(ViewContext context, ProviderContainer &container, ErrandFileRef file);

class TaskFilesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The files as JSON-like maps (id, stage, kind, name, size), for views made in QML.
    Q_PROPERTY(QVariantList files READ fileMaps WRITE setFileMaps NOTIFY countChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles { FileIdRole = Qt::UserRole + 1, NameRole, SizeTextRole, IsImageRole };
    Q_ENUM(Roles)
    explicit TaskFilesModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_files.size()); }
    void setFiles(std::vector<ErrandFileRef> files);
    void setFileMaps(const QVariantList &maps);
    QVariantList fileMaps() const;
    // Opens the row's file without waiting; its failures are toasts.
    Q_INVOKABLE void open(int row);

signals:
    void countChanged();

private:
    std::vector<ErrandFileRef> m_files;
};

} // namespace velmora
