#pragma once

// "扫一扫": one QR text, from the camera or a picked picture, handed to the flow it belongs to.
// The page is single-shot: once a text was handled it reads nothing more.

#include "core/state/providers.h"
#include "data/scan_target.h"
#include "ui/page_state.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class CodeCamera;
class ViewContext;

using CodeCameraMaker = std::function<std::unique_ptr<CodeCamera>()>;
// The media module's camera unless a test puts its own in place.
extern const Provider<CodeCameraMaker> codeCameraMakerProvider;

// Opens the flow of a scanned text: every flow replaces the scan page on the navigator, but an
// outside web page, opened in the browser, leaves it where it is. `service` is the service's
// address the app's own codes and links are read against.
QCoro::Task<> dispatchScannedText(ViewContext context, QString text, QUrl service);

class ScanPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(bool handled READ handled NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The camera runs without a failure (the scan line and the torch show only then).
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(QString cameraErrorText READ cameraErrorText NOTIFY changed)
    Q_PROPERTY(bool torchAvailable READ torchAvailable NOTIFY changed)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY changed)
public:
    explicit ScanPageState(QObject *parent = nullptr);
    explicit ScanPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~ScanPageState() override;

    bool preparing() const { return m_preparing; }
    bool ready() const { return m_ready; }
    bool picking() const { return m_picking; }
    bool handled() const { return m_handled; }
    QString errorText() const { return m_errorText; }
    bool scanning() const;
    QString cameraErrorText() const;
    bool torchAvailable() const;
    bool torchOn() const;
    QImage frame() const;

    // Asks the host to get the scanner ready (at start and on Retry); ignored while it asks.
    Q_INVOKABLE void prepare();
    // The album action: one picture, its first QR text handled.
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void toggleTorch();
    // The raw values of one capture; the first non-empty one is handled.
    Q_INVOKABLE void captured(const QStringList &values);

Q_SIGNALS:
    void changed();
    void frameChanged();

private:
    QCoro::Task<> runPrepare();
    QCoro::Task<> runPick();
    QCoro::Task<> decodeFrame(QImage frame);
    void handle(const QString &text);
    void startCamera();
    void stopCamera();

    bool m_preparing = false;
    bool m_ready = false;
    bool m_picking = false;
    bool m_handled = false;
    bool m_decoding = false;
    QString m_errorText;
    std::unique_ptr<CodeCamera> m_camera;
};

// The camera picture, filling the item (cover fit).
class ScanCameraView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::ScanPageState *source READ source WRITE setSource NOTIFY sourceChanged)
public:
    explicit ScanCameraView(QQuickItem *parent = nullptr);
    ScanPageState *source() const { return m_source; }
    void setSource(ScanPageState *source);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();

private:
    QPointer<ScanPageState> m_source;
    QMetaObject::Connection m_frames;
};

// What the result page shows and does for its text.
class ScanResultState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    // "", "insecureWeb" or "app".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
public:
    explicit ScanResultState(QObject *parent = nullptr) : QObject(parent) {}
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString kind() const;
    Q_INVOKABLE void openOutside();
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runOpen(QUrl url);
    QString m_text;
};

} // namespace velmora
