/*
 * Holds the state behind bubbles that need a file, voice playback or a red packet, and signals
 * when it changes. For pictures and videos, setContent starts a fetch at once and tap opens the
 * result or retries a failure; openFile fetches on demand. Both reach the attachment store through
 * bubbleFilesProvider. The fetches are coroutines, so after a wait they check that their object is
 * still there before touching it. VoiceState and RedPacketState follow shared providers and pick
 * out their own entry.
 */
#include "ui/bubbles/bubble_states.h"

#include "data/attachments.h"
#include "data/bubble_texts.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "platform/video_frames.h"
#include "state/attachment_store_provider.h"
#include "state/chat_view_providers.h"
#include "state/packets.h"
#include "ui/media_preview.h"
#include "ui/open_local_file.h"
#include "ui/prompts.h"
#include "ui/task_files.h"
#include "ui/view_context.h"

#include <QFileInfo>
#include <QPointer>

namespace velmora {

BubbleFiles::~BubbleFiles() = default;

namespace {

// The account's attachment store and the desktop shell.
class StoreFiles final : public BubbleFiles {
public:
    StoreFiles(std::shared_ptr<AttachmentStore> store, std::shared_ptr<ChatDatabase> database, LocalFileOpener opener)
        : m_store(std::move(store)), m_database(std::move(database)), m_opener(std::move(opener))
    {
    }
    bool available() const override { return m_store != nullptr; }
    QCoro::Task<QString> ensureLocal(ChatEntry entry) override
    {
        // The copy lives in the coroutine, so the store outlasts the wait even if this object
        // goes. Callers check available() first, as a null store is not handled here.
        auto store = m_store;
        co_return co_await store->ensureLocal(std::move(entry));
    }
    QCoro::Task<std::optional<QString>> poster(QString videoPath) override
    {
        auto store = m_store;
        co_return co_await VideoFrames::poster(std::move(videoPath), std::move(store));
    }
    bool openLocal(const QString &path) override { return m_opener && m_opener(path); }
    QCoro::Task<> openMedia(ViewContext context, ChatEntry entry, QString path, bool video) override
    {
        // Other messages' files are shown only from inside the account folder.
        std::function<bool(const QString &)> usable = [store = m_store](const QString &file) {
            return store && QFileInfo(file).isFile() && store->holds(file);
        };
        // The members are read here, before the first wait, and not after it: tap() drops its
        // pointer to this object as soon as the call returns.
        QCoro::Task<> opening =
            openChatMedia(std::move(context), m_database, std::move(entry), std::move(path), video, std::move(usable));
        co_await std::move(opening);
    }

private:
    std::shared_ptr<AttachmentStore> m_store;
    std::shared_ptr<ChatDatabase> m_database;
    LocalFileOpener m_opener;
};

const Provider<std::shared_ptr<BubbleFiles>> bubbleFilesProviderInstance{
    "bubbleFilesProvider",
    [](Ref &ref) -> std::shared_ptr<BubbleFiles> {
        return std::make_shared<StoreFiles>(ref.watch(attachmentStoreProvider), ref.watch(chatDatabaseProvider),
                                            ref.read(localFileOpenerProvider));
    },
    Lifetime::KeepAlive};

} // namespace

const Provider<std::shared_ptr<BubbleFiles>> &bubbleFilesProvider = bubbleFilesProviderInstance;

AttachmentFetch::AttachmentFetch(QObject *parent) : ScreenState(parent) {}

QString AttachmentFetch::localKeyOf(const ChatEntry &entry)
{
    // An entry without a path gives "k1|null"; once it has one, "k1|/a.jpg" is a new key and
    // fetch() starts over.
    return entry.entryKey + QLatin1Char('|') + entry.localPath.value_or(QStringLiteral("null"));
}

void AttachmentFetch::setContent(const BubbleContent &content)
{
    if (content == m_content)
        return;
    m_content = content;
    emit contentChanged();
    watchProgress();
    if (m_content.kind == BubbleContent::Image || m_content.kind == BubbleContent::Video)
        fetch();
}

void AttachmentFetch::watchProgress()
{
    if (m_watching || !m_content.valid())
        return;
    m_watching = true;
    watch(uploadProgressProvider, [this](const QMap<QString, double> &progress) {
        const auto it = progress.constFind(m_content.entryKey);
        // -1 means that no upload is listed for the entry, which keeps it apart from an upload at
        // 0.
        const double value = it == progress.cend() ? -1 : *it;
        if (value != m_progress) {
            m_progress = value;
            emit progressChanged();
        }
    });
}

void AttachmentFetch::fetch()
{
    if (!m_content.valid())
        return;
    const ChatEntry &entry = m_content.entry();
    const QString key = localKeyOf(entry);
    if (key == m_localKey)
        return;
    // Set before the work starts, so the same entry set again doesn't fetch twice; a failed one
    // keeps its key until tap() clears it.
    m_localKey = key;
    const auto files = read(bubbleFilesProvider);
    m_phase = Waiting;
    m_path.clear();
    m_poster.clear();
    m_errorText.clear();
    // Outdates any doFetch still waiting. The signal goes out before the new one starts, as that
    // can finish before it returns and its result must be announced last.
    ++m_generation;
    emit changed();
    // Without a store the bubble keeps waiting.
    if (files && files->available())
        (void)doFetch(key, entry, m_content.kind == BubbleContent::Video);
}

// Takes copies, because m_content can change during the wait. A video without a poster still ends
// in Ready with an empty m_poster, while an exception from either step ends in Failed.
QCoro::Task<> AttachmentFetch::doFetch(QString key, ChatEntry entry, bool video)
{
    QPointer<AttachmentFetch> self(this);
    const quint64 generation = m_generation;
    const auto files = read(bubbleFilesProvider);
    QString path;
    std::optional<QString> poster;
    std::exception_ptr failure;
    try {
        path = co_await files->ensureLocal(entry);
        if (video)
            poster = co_await files->poster(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, as the rest reads members. The generation catches what the key can't:
    // going from entry A to B and back gives A's key again, but a generation two higher.
    if (!self || !self->mounted() || generation != m_generation || key != m_localKey)
        co_return;
    if (failure) {
        m_phase = Failed;
        m_errorText = attachmentErrorText(AppLocalizations::of(), failure);
    } else {
        m_phase = Ready;
        m_path = path;
        m_poster = poster.value_or(QString());
    }
    emit changed();
}

void AttachmentFetch::tap()
{
    if (m_phase == Failed) {
        // fetch() returns early for a key it knows, so a retry has to clear it.
        m_localKey.clear();
        fetch();
        return;
    }
    if (m_phase != Ready || uploading() || !m_content.delivered)
        return;
    if (const auto files = read(bubbleFilesProvider))
        (void)files->openMedia(ViewContext::of(*this), m_content.entry(), m_path,
                               m_content.kind == BubbleContent::Video);
}

void AttachmentFetch::openFile()
{
    if (!m_content.valid() || !m_content.delivered || m_busy)
        return;
    const auto files = read(bubbleFilesProvider);
    if (!files || !files->available())
        return;
    (void)doOpenFile(m_content.entry());
}

QCoro::Task<> AttachmentFetch::doOpenFile(ChatEntry entry)
{
    QPointer<AttachmentFetch> self(this);
    const ViewContext context = ViewContext::of(*this);
    const auto files = read(bubbleFilesProvider);
    m_busy = true;
    emit changed();
    try {
        const QString path = co_await files->ensureLocal(entry);
        if (!context.mounted())
            co_return;
        // The opener holds files itself, so it works for as long as openReceivedFile keeps it.
        LocalFileOpener opener = [files](const QString &target) { return files->openLocal(target); };
        QCoro::Task<> opening = openReceivedFile(context, std::move(opener), path);
        co_await std::move(opening);
    } catch (...) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(attachmentErrorText(AppLocalizations::of(), std::current_exception()));
    }
    // Reached after success and after a caught failure. The object may have gone during the wait,
    // so m_busy is touched only if it is still there.
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

VoiceState::VoiceState(QObject *parent) : ScreenState(parent)
{
    watch(voicePlayingProvider, [this](const std::optional<QString> &key) {
        // Read before the new key is stored, so that the signal goes out only when playing()
        // changes for this entry.
        const bool before = playing();
        m_playingKey = key;
        if (before != playing())
            emit changed();
    });
}

void VoiceState::setEntryKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit changed();
}

RedPacketState::RedPacketState(QObject *parent) : ScreenState(parent)
{
    // The last loaded map stays while a newer one loads or fails to load; only a change of
    // this packet's entry redraws the bubble.
    watch(packetLooksProvider, [this](const AsyncValue<PacketLooks> &looks) {
        if (const PacketLooks *map = looks.valueOrNull()) {
            // Kept whole, so that setPacketId can look up another packet without waiting for a new
            // map.
            m_looks = *map;
            updateLook();
        }
    });
}

void RedPacketState::updateLook()
{
    const auto it = m_looks.constFind(m_id);
    std::optional<QString> look = it == m_looks.constEnd() ? std::nullopt : std::optional<QString>(*it);
    if (look == m_look)
        return;
    m_look = std::move(look);
    emit changed();
}

void RedPacketState::setPacketId(qint64 id)
{
    if (id == m_id)
        return;
    // Signals even when the look stays the same, because the id itself changed; updateLook()
    // signals only for a new look.
    m_id = id;
    const auto it = m_looks.constFind(m_id);
    m_look = it == m_looks.constEnd() ? std::nullopt : std::optional<QString>(*it);
    emit changed();
}

QString RedPacketState::status() const
{
    return packetLookText(AppLocalizations::of(), m_look.value_or(QString()));
}

bool RedPacketState::seen() const
{
    // True once the loaded map has an entry for this packet, whatever the entry says.
    return m_look.has_value();
}

} // namespace velmora
