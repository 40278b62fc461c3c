/*
 * Delivers camera frames as images and reports state changes through two callbacks, changed and
 * frameArrived. The camera is opened on the first start() and kept across stop(), so a later
 * start() only reactivates it. Frames flow from the capture session into the sink, whose handler
 * stores the latest image before calling frameArrived.
 */
#include "media/media_classes.h"
#include "state/code_camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace velmora {

namespace {

class QtCodeCamera final : public CodeCamera {
public:
    QtCodeCamera()
    {
        m_session.setVideoSink(&m_sink);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this](const QVideoFrame &frame) {
            m_frame = frame.toImage();
            if (frameArrived)
                frameArrived();
        });
    }
    ~QtCodeCamera() override
    {
        // Callbacks are cleared first because stopping the camera can raise activeChanged, which
        // would call into an owner that may be going away.
        changed = nullptr;
        frameArrived = nullptr;
        if (m_camera)
            m_camera->stop();
    }

    void start() override
    {
        // A recorded failure lasts for the object's life, so open() is not tried again after one.
        if (!m_camera && m_failure == Failure::None)
            open();
        if (m_camera)
            m_camera->start();
        // Notifies even when no camera could be opened, so the owner learns of the failure.
        notify();
    }
    void stop() override
    {
        if (m_camera)
            m_camera->stop();
        notify();
    }
    bool running() const override { return m_camera && m_camera->isActive() && m_failure == Failure::None; }
    Failure failure() const override { return m_failure; }
    bool torchAvailable() const override { return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn); }
    bool torchOn() const override { return m_camera && m_camera->torchMode() == QCamera::TorchOn; }
    void setTorch(bool on) override
    {
        // The support check also covers a missing camera, so m_camera is not null in the call
        // below.
        if (torchAvailable())
            m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        notify();
    }
    QImage frame() const override { return m_frame; }

private:
    void open()
    {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        if (inputs.isEmpty()) {
            m_failure = Failure::Other;
            return;
        }
        // The first back-facing camera wins, as it suits pointing at a code; without one the
        // system's default input stays chosen.
        QCameraDevice device = QMediaDevices::defaultVideoInput();
        for (const QCameraDevice &input : inputs) {
            if (input.position() == QCameraDevice::BackFace) {
                device = input;
                break;
            }
        }
        m_camera = std::make_unique<QCamera>(device);
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(), [this](QCamera::Error error) {
            if (error != QCamera::NoError)
                m_failure = Failure::Other;
            // The failure is stored before this call, so a callback that reads failure() or
            // running() sees it.
            notify();
        });
        QObject::connect(m_camera.get(), &QCamera::activeChanged, m_camera.get(), [this] { notify(); });
        QObject::connect(m_camera.get(), &QCamera::torchModeChanged, m_camera.get(), [this] { notify(); });
        m_session.setCamera(m_camera.get());
    }
    void notify()
    {
        if (changed)
            changed();
    }

    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    // Declared after the session and the sink, so it is destroyed before them.
    std::unique_ptr<QCamera> m_camera;
    Failure m_failure = Failure::None;
    QImage m_frame;
};

} // namespace

CodeCamera *newCodeCamera()
{
    return new QtCodeCamera();
}

} // namespace velmora
