#pragma once

// The notice the call screen shows while the user shares the own screen: the share quality
// as stored, its chooser, and stopping the share.

#include "core/state/screen_state.h"
#include "state/settings/app_settings.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace velmora {

// Stops the user's own screen share in the running call; empty while there is no call
// controller. (The call controller answers it once calls are there.)
extern const Provider<std::function<void()>> stopScreenShareProvider;

// "画质：" / "Quality: " and the quality's label.
QString shareQualityButtonText(ShareQuality quality, bool chinese);

class SharingNoticeState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY changed)
public:
    explicit SharingNoticeState(QObject *parent = nullptr);
    explicit SharingNoticeState(ProviderContainer &container, QObject *parent = nullptr);

    QString qualityText() const;

    // The sharing-quality chooser; a pick is stored, a cancel changes nothing.
    Q_INVOKABLE void pickQuality();
    Q_INVOKABLE void stopSharing();

Q_SIGNALS:
    void changed();

private:
    void start();

    ShareQuality m_quality = ShareQuality::Auto;
};

} // namespace velmora
