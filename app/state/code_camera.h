#pragma once

// The camera the scan page reads QR codes from: frames as pictures, a torch where the camera
// has one. Made by the media module, so Qt Multimedia loads only when a scan starts.

#include <QImage>
#include <functional>
#include <memory>

namespace velmora {

class CodeCamera {
public:
    // Qt 6.4 reports no permission state, so a refused camera is an Other failure too.
    enum class Failure { None, Denied, Other };

    virtual ~CodeCamera() = default;
    // The back-facing camera, else the default one; a machine without one fails at once.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
    virtual Failure failure() const = 0;
    virtual bool torchAvailable() const = 0;
    virtual bool torchOn() const = 0;
    virtual void setTorch(bool on) = 0;
    virtual QImage frame() const = 0;

    // Called on the owner's thread after each change of the state, and after each frame.
    std::function<void()> changed;
    std::function<void()> frameArrived;
};

// The media module's camera, or, when the module cannot be loaded, one that fails to start.
std::unique_ptr<CodeCamera> makeCodeCamera();

} // namespace velmora
