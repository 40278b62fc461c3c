/*
 * Gives the shared views a provider container whose overrides replace the real settings and photo
 * sources. The constructor registers the QML types, fills in the overrides and only then makes the
 * container current, so no view can read a provider that isn't overridden yet. One object must
 * exist before the gallery's QML loads and must outlive it.
 */
#pragma once

// The shared views' state for the gallery: their own container, a list width kept in memory,
// and community photos drawn here (a picture, one that fails, one still loading).

#include "core/api/api_exception.h"
#include "core/state/providers.h"
#include "l10n/app_locale.h"
#include "ui/community_photo.h"
#include "ui/list_width_setting.h"
#include "ui/views.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

class GalleryViews {
public:
    GalleryViews()
    {
        velmora::registerL10nQml();
        velmora::registerUiQml();
        m_container.overrideWithValue(
            velmora::desktopListWidthProvider,
            std::make_shared<velmora::DesktopListWidthSetting>(velmora::kDefaultListWidth, nullptr));
        // A null cache, typed so that it matches the provider's value.
        m_container.overrideWithValue(velmora::communityImageCacheProvider,
                                      std::shared_ptr<velmora::CommunityImageCache>());
        m_container.overrideFamily(velmora::communityPhotoProvider,
                                   [](velmora::Ref, velmora::CommunityPhotoKey key) { return photo(key); });
        velmora::ProviderContainer::setCurrent(&m_container);
    }
    ~GalleryViews()
    {
        // Cleared before disposal, so nothing can reach a disposed container through the current
        // pointer.
        velmora::ProviderContainer::setCurrent(nullptr);
        m_container.dispose();
    }

    // What the failure face shows: the network failure, in the language of the moment.
    static QVariant networkFailure()
    {
        return QVariant::fromValue(
            velmora::Failure(std::make_exception_ptr(velmora::ApiException(QStringLiteral("API_NETWORK_FAILED")))));
    }

private:
    static QCoro::Task<QByteArray> photo(velmora::CommunityPhotoKey key)
    {
        // Thrown inside a coroutine, so the error is stored in the task and surfaces when it is
        // awaited.
        if (key.image == 2)
            throw std::runtime_error("no preview");
        // An hour outlasts a normal viewing, which keeps this photo in its loading state.
        if (key.image == 3)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        QImage img(360, 240, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(0x7F, 0xB8, 0xF0));
        sky.setColorAt(1, QColor(0xF7, 0xD6, 0xA8));
        p.fillRect(img.rect(), sky);
        p.setBrush(QColor(0x3E, 0x8E, 0x5A));
        p.setPen(Qt::NoPen);
        // The ellipse spans y 150 to 350 in a picture 240 high, so only its top 90 rows show, as a
        // hill.
        p.drawEllipse(QRectF(-60, 150, 300, 200));
        p.drawEllipse(QRectF(140, 170, 300, 200));
        p.setBrush(QColor(255, 240, 200));
        p.drawEllipse(QRectF(260, 30, 50, 50));
        // The painter has to let go of the image before it is encoded.
        p.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        co_return out;
    }

    velmora::ProviderContainer m_container;
};
