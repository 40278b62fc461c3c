#pragma once

// The updater of the Windows installation: the release feed on the service, the installer
// streamed into a private update folder and checked against the release signing key, and
// the hand-off to the installer. Elsewhere it is built but unsupported: it never starts
// what it downloaded.

#include "state/updates/platform_updater.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {

// An answer of the feed or the download server with an unexpected status: "HTTP " + code.
class UpdateHttpError : public std::runtime_error {
public:
    UpdateHttpError(int status, QUrl url);
    int status() const { return m_status; }
    const QUrl &url() const { return m_url; }

private:
    int m_status;
    QUrl m_url;
};

class WindowsUpdater final : public PlatformUpdater {
public:
    // Starts a program with an argument list (never through a shell); false when it did not start.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    static constexpr std::chrono::milliseconds feedTimeout{15'000};
    static constexpr std::chrono::milliseconds headTimeout{30'000};
    static constexpr std::chrono::milliseconds chunkGap{60'000};
    static constexpr qint64 progressIntervalMs = 250;
    // The most a release without a declared size may bring.
    static constexpr qint64 downloadCeiling = 1LL << 30;

    // What tests replace: the key, the folder, the launcher and the end of the process.
    struct TestSetup {
        QString publicKey; // a base64-encoded minisign public-key file
        QString folder;
        Launcher launcher;
        std::function<void(int)> exit;
        bool supported = true;
    };

    // The installation's updater: the built-in key, the user's private update folder, and on
    // Windows the system's process launcher.
    WindowsUpdater(std::function<void()> quit, QUrl serviceBase, Clock &clock);
    // Test-only: another key, folder and launcher.
    WindowsUpdater(std::function<void()> quit, QUrl serviceBase, Clock &clock, TestSetup setup);
    ~WindowsUpdater() override;

    bool supported() const override { return m_supported; }
    QCoro::Task<std::optional<ClientRelease>> check() override;
    QCoro::Task<UpdateProgress> download(ClientRelease release, ProgressCallback onProgress) override;
    QCoro::Task<UpdateProgress> status() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<UpdateProgress> install() override;
    QCoro::Task<> openInstallPermission() override;

    const QString &folder() const { return m_folder; }
    // The installer's file name for a release version.
    static QString installerName(const QString &version);
    // "<user's data folder>/velmora-update".
    static QString defaultFolder();

private:
    struct Verified {
        QString path;
        QString signature;
        QString version;
    };
    void verifyNow(const QString &path, const QString &signature, const QString &version) const;

    std::function<void()> m_quit;
    QUrl m_base;
    Clock &m_clock;
    QString m_publicKey; // empty: the built-in key
    QString m_folder;
    Launcher m_launcher;
    std::function<void(int)> m_exit;
    bool m_supported;
    std::unique_ptr<QNetworkAccessManager> m_client;
    std::optional<Verified> m_file;
    bool m_cancelled = false;
    QPointer<QNetworkReply> m_active;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Removes the folder with its contents; links inside are removed, never followed. A
// missing folder is fine; false when something stayed.
bool removeFolderTree(const QString &path);
// Makes the folder anew, empty and private to the user; throws std::runtime_error when it
// cannot, or when what is there is a link or belongs to someone else.
void makeFreshUpdateFolder(const QString &path);

} // namespace velmora
