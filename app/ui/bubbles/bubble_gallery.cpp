/*
 * Feeds a gallery of message bubbles from fixed samples, with no server or account behind it. The
 * model builds each row through BubbleContent::make(), so the samples pass through the same rules
 * as real entries. What a bubble reads from elsewhere (files, upload progress, the playing voice,
 * packet looks) is replaced in the provider container by fixed answers. Samples and answers meet
 * by entry key or packet id, so changing either in one place means changing it in the other.
 */
#include "ui/bubbles/bubble_gallery.h"

#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/state/follow.h"
#include "core/state/providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "l10n/app_localizations.h"
#include "state/chat_view_providers.h"
#include "ui/bubbles/bubble_content.h"
#include "ui/bubbles/bubble_states.h"
#include "state/packets.h"
#include "ui/view_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace velmora {

namespace {

// The gallery's one remembered look.
class GalleryPacketLooks : public PacketLooksController {
public:
    // 502 is the id on the "red packet opened" sample; 501, on the other packet sample, is absent
    // here and so has no remembered look.
    QCoro::Task<PacketLooks> build(Ref) override { co_return PacketLooks{{502, QStringLiteral("claimed")}}; }
};

// An entry counts as mine when its user id is `kMe`; the call samples name their caller with the
// same two ids.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;

// The "gallery:" prefix is part of the key, so the overrides below must spell it out. Time and
// message id are constants, which keeps the rows the same from run to run.
ChatEntry entry(const QString &key, const QString &kind, bool mine, const QString &body = {})
{
    ChatEntry e;
    e.entryKey = QStringLiteral("gallery:") + key;
    e.roomId = 9;
    e.kind = kind;
    e.body = body;
    e.userId = mine ? kMe : kPeer;
    e.senderName = mine ? QStringLiteral("我") : QStringLiteral("林晓");
    e.messageId = 100;
    e.timestamp = 1760000000;
    return e;
}

// Also serves files and voice messages, which pass 0 for both sides and their own name. The size
// is 240 × 1024 bytes unless the caller replaces it.
Attachment picture(qint64 w, qint64 h, QString name = QStringLiteral("photo.jpg"))
{
    Attachment a;
    a.name = std::move(name);
    a.size = 245760;
    a.mime = QStringLiteral("image/jpeg");
    a.width = w;
    a.height = h;
    return a;
}

// Five items, one more than a card draws: the last one's text says that this row is not on the
// card, so seeing it means the limit of four is broken.
Json record()
{
    Json items = Json::array();
    const char *rows[][3] = {{"林晓", "text", "周六上午十点在小区门口集合"},
                             {"王磊", "image", ""},
                             {"林晓", "file", "活动路线.pdf"},
                             {"陈静", "record", "上次活动"},
                             {"王磊", "text", "这一行不在卡片上"}};
    for (const auto &row : rows)
        items.push_back(Json{{"name", row[0]}, {"kind", row[1]}, {"text", row[2]}, {"time", 1760000000}});
    return Json{{"type", "record"}, {"title", "林晓和王磊的聊天记录"}, {"items", items}};
}

} // namespace

QList<BubbleGalleryModel::Sample> BubbleGalleryModel::samples()
{
    QList<Sample> s;
    // The side is derived from the entry's user id, so a sample cannot sit on one side and name
    // the other's sender.
    const auto add = [&](const QString &caption, ChatEntry e, bool read = false) {
        const bool mine = e.userId == kMe;
        s.append({caption, std::move(e), mine, read});
    };
    add(QStringLiteral("text"), entry(QStringLiteral("text:other"), QStringLiteral("text"), false,
                                      QStringLiteral("明早送货，电话 138 0013 8000 或 010-62345678")));
    add(QStringLiteral("text read"), entry(QStringLiteral("text:mine"), QStringLiteral("text"), true,
                                           QStringLiteral("好的，收到")), true);
    {
        ChatEntry e = entry(QStringLiteral("text:sending"), QStringLiteral("text"), true, QStringLiteral("马上到"));
        e.delivery = Delivery::sending;
        // An entry still on its way has no message id yet, which make() turns into 0.
        e.messageId.reset();
        add(QStringLiteral("sending"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("text:failed"), QStringLiteral("text"), true, QStringLiteral("在吗？"));
        e.delivery = Delivery::failed;
        // An error code, not a sentence: sendFailureText() receives it and gives the text shown
        // with the failed mark.
        e.error = QStringLiteral("OFFLINE");
        e.messageId.reset();
        add(QStringLiteral("failed"), e);
    }
    {
        // The body holds markup on purpose: the tags must appear as typed, and a view that read
        // them as rich text would show a bold letter instead.
        ChatEntry e = entry(QStringLiteral("text:quoted"), QStringLiteral("text"), false,
                            QStringLiteral("<b>x</b><img src=a>"));
        // Encrypted and not recalled, which is what sets the lock.
        e.encrypted = true;
        Quote q;
        q.messageId = 90;
        q.senderName = QStringLiteral("王磊");
        q.messageKind = QStringLiteral("text");
        q.text = QStringLiteral("快递放在门卫室了");
        e.reply = q;
        add(QStringLiteral("encrypted, quoted"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("image:ready"), QStringLiteral("image"), false);
        // An ordinary 4:3 photo; the next two samples use extreme shapes, 1:10 upright and 100:1
        // lying, to try the limits of the bubble size.
        e.attachment = picture(4000, 3000);
        add(QStringLiteral("image"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("image:uploading"), QStringLiteral("image"), true);
        e.attachment = picture(100, 1000);
        e.delivery = Delivery::sending;
        add(QStringLiteral("uploading"), e);
    }
    {
        // The ":loading" ending makes GalleryFiles hold this fetch back until the gallery closes.
        ChatEntry e = entry(QStringLiteral("image:loading"), QStringLiteral("image"), false);
        e.attachment = picture(1000, 10);
        add(QStringLiteral("loading"), e);
    }
    {
        // The ":error" ending makes the fetch throw. There is no attachment either, so the bubble
        // size is also worked out without one.
        ChatEntry e = entry(QStringLiteral("image:error"), QStringLiteral("image"), false);
        add(QStringLiteral("error"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("file:other"), QStringLiteral("file"), false, QStringLiteral("物业通知.pdf"));
        e.attachment = picture(0, 0, QStringLiteral("物业通知.pdf"));
        // 1536 bytes is one and a half times 1024, so the size line has a fraction to deal with.
        e.attachment->size = 1536;
        add(QStringLiteral("file"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("file:uploading"), QStringLiteral("file"), true, QStringLiteral("报价单.xlsx"));
        e.attachment = picture(0, 0, QStringLiteral("报价单.xlsx"));
        e.delivery = Delivery::sending;
        add(QStringLiteral("file uploading"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("voice:unplayed"), QStringLiteral("voice"), false);
        e.attachment = picture(0, 0, QStringLiteral("voice.m4a"));
        e.attachment->duration = 10;
        // An explicit false is needed for the unplayed mark; the voice sample after this one
        // leaves the field unset and has none.
        e.played = false;
        add(QStringLiteral("voice unplayed"), e);
    }
    {
        // This key is the one that the voice override below reports as playing.
        ChatEntry e = entry(QStringLiteral("voice:playing"), QStringLiteral("voice"), true);
        e.attachment = picture(0, 0, QStringLiteral("voice.m4a"));
        e.attachment->duration = 90;
        add(QStringLiteral("voice playing"), e, true);
    }
    {
        ChatEntry e = entry(QStringLiteral("video:ready"), QStringLiteral("video"), false);
        e.attachment = picture(1920, 1080, QStringLiteral("video.mp4"));
        // 75 seconds is 1 minute 15, so the clock text has to carry into minutes; the uploading
        // video stays below one with 8.
        e.attachment->duration = 75;
        add(QStringLiteral("video"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("video:uploading"), QStringLiteral("video"), true);
        // A very tall 1:30 frame, the opposite of the wide one above.
        e.attachment = picture(100, 3000, QStringLiteral("video.mp4"));
        e.attachment->duration = 8;
        e.delivery = Delivery::sending;
        add(QStringLiteral("video uploading"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("call:mine"), QStringLiteral("call"), true);
        CallRecord c;
        c.callerId = kMe;
        c.mode = QStringLiteral("voice");
        c.reason = QStringLiteral("hangup");
        c.createdAt = 1760000000;
        c.acceptedAt = 1760000000;
        // 3725 seconds after the call was accepted, that is 1 hour, 2 minutes and 5 seconds, so
        // the duration has an hours part.
        c.endedAt = 1760003725;
        e.call = c;
        add(QStringLiteral("call"), e);
    }
    {
        // Neither an accepted nor an ended time is set, since nobody answered this call.
        ChatEntry e = entry(QStringLiteral("call:missed"), QStringLiteral("call"), false);
        CallRecord c;
        c.callerId = kPeer;
        c.mode = QStringLiteral("video");
        c.reason = QStringLiteral("timeout");
        e.call = c;
        add(QStringLiteral("missed video call"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("card:record"), QStringLiteral("card"), false, QStringLiteral("[聊天记录]"));
        e.card = record();
        add(QStringLiteral("chat record"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("card:person"), QStringLiteral("card"), true, QStringLiteral("[名片]"));
        e.card = Json{{"type", "person"}, {"name", "陈静"}, {"nickname", "静静"}, {"account", "chenjing88"}, {"peer_id", 7}};
        add(QStringLiteral("contact card"), e, true);
    }
    {
        ChatEntry e = entry(QStringLiteral("card:link"), QStringLiteral("card"), false, QStringLiteral("[链接]"));
        e.card = Json{{"type", "link"},
                      {"url", "https://example.com/news/2026/spring-market"},
                      {"title", "春季社区市集开幕"},
                      {"description", "周末两天，三十多家本地摊主"}};
        add(QStringLiteral("link card"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("card:packet"), QStringLiteral("card"), false, QStringLiteral("[红包] 新年快乐"));
        // The card has no greeting of its own, only the entry's body has the words; the next
        // packet carries one in the card.
        e.card = Json{{"type", "red_packet"}, {"id", 501}, {"kind", "group"}};
        add(QStringLiteral("red packet"), e);
    }
    {
        ChatEntry e = entry(QStringLiteral("card:packet:seen"), QStringLiteral("card"), true, QStringLiteral("[红包]"));
        e.card = Json{{"type", "red_packet"}, {"id", 502}, {"greeting", "辛苦了"}, {"kind", "exclusive"}};
        add(QStringLiteral("red packet opened"), e, true);
    }
    {
        ChatEntry e = entry(QStringLiteral("card:unknown"), QStringLiteral("card"), false, QStringLiteral("[投票] 周末活动"));
        // A type that cardKindOf() does not name, to show the plain fallback with the entry's
        // body.
        e.card = Json{{"type", "poll"}};
        add(QStringLiteral("other card"), e);
    }
    return s;
}

// The samples are built once and do not change while the model lives, so it has no rows to insert
// or signals to send.
BubbleGalleryModel::BubbleGalleryModel(QObject *parent) : QAbstractListModel(parent), m_samples(samples()) {}

int BubbleGalleryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: the rows hang from the invalid root index, and a row itself has no children.
    return parent.isValid() ? 0 : int(m_samples.size());
}

QVariant BubbleGalleryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_samples.size())
        return {};
    const Sample &s = m_samples[index.row()];
    switch (role) {
    case ContentRole:
        // Made anew on each read with the texts current at that moment, rather than stored with
        // the sample.
        return QVariant::fromValue(BubbleContent::make(AppLocalizations::of(), s.entry, s.mine, s.read));
    case CaptionRole:
        return s.caption;
    case SenderNameRole:
        // Own rows give no sender name to draw, while the avatar's name below is given for both
        // sides.
        return s.mine ? QString() : s.entry.senderName;
    case AvatarNameRole:
        return s.entry.senderName;
    case AvatarSeedRole:
        // Ids go to QML as doubles, as they do in BubbleContent.
        return double(s.entry.userId);
    default:
        return {};
    }
}

QHash<int, QByteArray> BubbleGalleryModel::roleNames() const
{
    // Delegates bind to these names, so renaming one here needs the same change in QML.
    return {{ContentRole, "content"},
            {CaptionRole, "caption"},
            {SenderNameRole, "senderName"},
            {AvatarNameRole, "avatarName"},
            {AvatarSeedRole, "avatarSeed"}};
}

namespace {

void writePicture(const QString &path, QSize size, QColor from, QColor to)
{
    // A picture from an earlier run is kept, so new colours or sizes show only once the old file
    // is deleted.
    if (QFile::exists(path))
        return;
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    // Placed in proportion to the picture: at 800 × 600 the centre is (560, 210) and the radius
    // 108.
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.35), size.height() * 0.18, size.height() * 0.18);
    // Painting must be finished before the image is saved.
    p.end();
    image.save(path);
}

// Stands in for the real file access: two generated pictures serve all samples, and the ending of
// an entry's key chooses whether its fetch waits, fails or succeeds.
class GalleryFiles final : public BubbleFiles {
public:
    explicit GalleryFiles(QString folder) : m_folder(std::move(folder))
    {
        // The folder has to exist before the pictures are written, as saving an image does not
        // create it.
        QDir().mkpath(m_folder);
        writePicture(photoPath(), {800, 600}, QColor(0x4F, 0x9D, 0xDE), QColor(0x2E, 0xB8, 0x8A));
        writePicture(posterPath(), {640, 360}, QColor(0x44, 0x33, 0x66), QColor(0xD9, 0x6C, 0x3B));
    }
    bool available() const override { return true; }
    QCoro::Task<QString> ensureLocal(ChatEntry entry) override
    {
        // Never arrives while the gallery is shown; ends when it closes, so that no download
        // is left suspended.
        if (entry.entryKey.endsWith(QLatin1String(":loading")))
            co_await m_closed;
        // Throws the same exception type as the API code, so the bubble shows its error face
        // through the usual path.
        if (entry.entryKey.endsWith(QLatin1String(":error")))
            throw ApiException(QStringLiteral("CHAT_ATTACHMENT_EXPIRED"), QStringLiteral("expired"), 410);
        // A held-back fetch also ends here once the gallery closes, with the photo's path as its
        // result.
        co_return photoPath();
    }
    QCoro::Task<std::optional<QString>> poster(QString) override { co_return posterPath(); }
    // Reports success without opening anything, so a tap in the gallery brings up no failure
    // message.
    bool openLocal(const QString &) override { return true; }
    QCoro::Task<> openMedia(ViewContext, ChatEntry, QString, bool) override { co_return; }
    // Resumes the fetches that wait in ensureLocal(); without this call they would stay suspended.
    void close() { m_closed.resolve(); }

private:
    QString photoPath() const { return m_folder + QStringLiteral("/gallery-photo.png"); }
    QString posterPath() const { return m_folder + QStringLiteral("/gallery-poster.png"); }
    QString m_folder;
    SharedResult<> m_closed;
};

} // namespace

// Replaces the providers that the bubbles read with fixed ones; the preferences file and the
// generated pictures both live in `folder`.
void installBubbleGallery(ProviderContainer &container, const QString &folder)
{
    container.overrideWithValue(preferencesProvider, Preferences::open(folder + QStringLiteral("/preferences.json")));
    auto files = std::make_shared<GalleryFiles>(folder);
    // The lambdas share ownership of the one GalleryFiles object, so the instance handed out is
    // also the one closed on disposal.
    container.overrideWith(bubbleFilesProvider, [files](Ref &ref) -> std::shared_ptr<BubbleFiles> {
        ref.onDispose([files] { files->close(); });
        return files;
    });
    // Full entry keys with the progress as a fraction, 0.4 being 40 percent. The sending text
    // sample is left out, as it has no file to upload.
    const QMap<QString, double> uploads{{QStringLiteral("gallery:image:uploading"), 0.4},
                                        {QStringLiteral("gallery:file:uploading"), 0.7},
                                        {QStringLiteral("gallery:video:uploading"), 0.25}};
    container.overrideWith(uploadProgressProvider, [uploads] {
        // The source has nothing to observe, which leaves the fixed map given as the start value.
        return std::make_shared<Follow<QMap<QString, double>>>(
            [](Ref &) -> std::optional<Observed<QMap<QString, double>>> { return std::nullopt; }, uploads);
    });
    // Built like the upload progress, with a single key, since one voice entry plays at a time.
    container.overrideWith(voicePlayingProvider, [] {
        return std::make_shared<Follow<std::optional<QString>>>(
            [](Ref &) -> std::optional<Observed<std::optional<QString>>> { return std::nullopt; },
            std::optional<QString>(QStringLiteral("gallery:voice:playing")));
    });
    container.overrideWith(packetLooksProvider, [] { return std::make_shared<GalleryPacketLooks>(); });
}

} // namespace velmora
