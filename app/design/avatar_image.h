#pragma once

// The image provider "avatar": image://avatar/<decode width>/<address> loads the picture
// through AvatarFiles and decodes it at the width asked for.

#include <QQuickAsyncImageProvider>

namespace velmora {

class AvatarFiles;

class AvatarImageProvider : public QQuickAsyncImageProvider {
public:
    // files: the cache to load through (the process-wide one when null); must outlive the provider.
    explicit AvatarImageProvider(AvatarFiles *files = nullptr);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    AvatarFiles *m_files;
};

} // namespace velmora
