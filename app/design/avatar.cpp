/*
 * Turns avatar addresses into image-provider URLs and back, picks the faces a group shows, and
 * offers this to QML together with the tones of the shown theme. An address passes
 * resolveServerUrl, is packed with a decode width by avatarImageUrl, and is unpacked and checked
 * again by parseAvatarImageId; decodeAvatar later shrinks the picture's bytes to that width. The
 * Design singleton stores no tones: its tone methods look them up at each call, and tonesChanged
 * tells QML when to read them again.
 */
#include "design/avatar.h"

#include "core/format/format.h"
#include "design/tones.h"
#include "kestrio_ui/qel_theme.h"
#include "design/logging.h"
#include "l10n/qml_singleton.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QColor>
#include <QImageReader>
#include <QQmlEngine>

#include <cmath>

namespace velmora {

// The base64url alphabet has no slash, so the first slash after the provider name always ends the
// width. A negative width is written as 0.
QString avatarImageUrl(const QString &resolvedUrl, int decodeWidth)
{
    return QStringLiteral("image://avatar/") + QString::number(std::max(0, decodeWidth)) + QLatin1Char('/') +
           QString::fromLatin1(
               resolvedUrl.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AvatarImageSource parseAvatarImageId(const QString &id)
{
    AvatarImageSource s;
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    // Covers both a missing slash (-1) and an empty width (0).
    if (slash <= 0)
        return s;
    bool ok = false;
    const int width = id.left(slash).toInt(&ok);
    if (!ok || width < 0)
        return s;
    // Without the abort flag the decoder would skip stray characters, and a damaged id could still
    // yield an address. Missing padding is fine, as avatarImageUrl leaves it out.
    const auto decoded = QByteArray::fromBase64Encoding(id.mid(slash + 1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return s;
    // The address is filled in before it is checked, so a refused result can carry one; callers
    // must test valid first.
    s.url = QString::fromUtf8(decoded.decoded);
    // Only addresses that resolved may be fetched; an id written by hand cannot reach
    // other schemes or hosts the avatar views would refuse.
    const auto resolved = resolveServerUrl(s.url);
    // Resolving must leave the address unchanged: one that resolves to something else, such as a
    // relative path, is refused too.
    if (!resolved || *resolved != s.url)
        return s;
    s.width = width;
    s.valid = true;
    return s;
}

// Gives a null image when the bytes cannot be decoded.
QImage decodeAvatar(const QByteArray &bytes, int width)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before decoding; when the format cannot tell it, the picture is
    // decoded at full size.
    const QSize stored = reader.size();
    // A stored 800x600 picture at width 96 gets height 600 * 96 / 800 = 72. The minimum of 1 keeps
    // very flat pictures from rounding to height 0: 1000x3 at width 100 gives 0.3.
    if (width > 0 && stored.isValid() && stored.width() > width) {
        // Decode at the size shown, never above the size stored.
        const int height = std::max(1, int(std::lround(double(stored.height()) * width / stored.width())));
        reader.setScaledSize(QSize(width, height));
    }
    return reader.read();
}

// Halves round away from zero: 33 at ratio 1.5 is 49.5 and gives 50. A result of 0 makes
// decodeAvatar keep the stored size.
int avatarDecodeWidth(double size, double devicePixelRatio)
{
    return std::max(0, int(std::lround(size * devicePixelRatio)));
}

std::optional<QString> avatarSource(const QString &url, double size, double devicePixelRatio)
{
    const auto resolved = resolveServerUrl(url);
    if (!resolved)
        return std::nullopt;
    return avatarImageUrl(*resolved, avatarDecodeWidth(size, devicePixelRatio));
}

int groupCellDecodeWidth(double size, double devicePixelRatio)
{
    return avatarDecodeWidth(size / 2, devicePixelRatio);
}

// The result has one entry for each face id, in the same order, with repeated ids kept; an id
// known nowhere gets empty texts.
QList<MemberFace> groupMemberPeople(const QList<std::int64_t> &faces,
                                    const QHash<std::int64_t, FacePerson> &people,
                                    const QList<FaceContact> &contacts, const std::optional<MemberFace> &self)
{
    // Holds pointers into contacts, which must stay unchanged until the loop below is done.
    QHash<std::int64_t, const FaceContact *> byPeer;
    for (const FaceContact &c : contacts)
        byPeer.insert(c.peerId, &c); // a later contact for the same peer wins
    QList<MemberFace> out;
    out.reserve(faces.size());
    for (const std::int64_t id : faces) {
        // Tested first, so a contact entry for the signed-in user cannot replace their own name
        // and picture.
        if (self && self->id == id) {
            out.append({id, self->name, self->avatar});
        } else if (const FaceContact *c = byPeer.value(id)) {
            const bool hasRemark = c->remark && !c->remark->isEmpty();
            out.append({id, hasRemark ? *c->remark : c->name, c->avatar});
        } else {
            const FacePerson p = people.value(id);
            out.append({id, p.name.value_or(QString()), p.avatar.value_or(QString())});
        }
    }
    return out;
}

namespace {
// Null when the shown theme carries no Tones extension, so callers need an empty fallback.
const Tones *shownTones()
{
    return Tones::find(QelTheme::instance()->shownExtensions());
}

// The first colour is the background and the second the foreground. Alpha is kept, which the
// translucent background of the red accent relies on.
QelTonePairValue pairValue(const QelTonePair &p)
{
    return {QColor::fromRgba(p.first), QColor::fromRgba(p.second)};
}
} // namespace

Design::Design(QObject *parent) : QObject(parent)
{
    // Bindings on tones follow the theme through this signal. Calls such as seeded() have no
    // notify signal, so a binding that uses only them is not run again.
    connect(QelTheme::instance(), &QelTheme::changed, this, &Design::tonesChanged);
}

Design *Design::instance()
{
    // The application object owns the singleton, so the first call must come after the application
    // is created and no call may follow its destruction.
    static Design *design = new Design(QCoreApplication::instance());
    return design;
}

Design *Design::create(QQmlEngine *engine, QJSEngine *)
{
    static QmlSingletonGate gate;
    Design *design = instance();
    return gate.admit(design, engine, "Design", lcDesign()) ? design : nullptr;
}

TonesValue Design::tones() const
{
    const Tones *t = shownTones();
    return t ? TonesValue::from(*t) : TonesValue();
}

QString Design::avatarSource(const QString &url, double size, double devicePixelRatio) const
{
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    return velmora::avatarSource(url, size, devicePixelRatio).value_or(QString());
}

// Members keep their order and none is dropped: one whose address does not resolve gets an empty
// image but still has its name and seed.
QVariantList Design::groupMembers(const QVariantList &members, double size, double devicePixelRatio) const
{
    // The cell width is worked out once for the whole group.
    const int cell = groupCellDecodeWidth(size, devicePixelRatio);
    QVariantList out;
    for (const QVariant &v : members) {
        const QVariantMap m = v.toMap();
        const auto resolved = resolveServerUrl(m.value(QStringLiteral("avatar")).toString());
        out.append(
            QVariantMap{{QStringLiteral("image"), resolved ? avatarImageUrl(*resolved, cell) : QString()},
                        {QStringLiteral("name"), m.value(QStringLiteral("name")).toString()},
                        {QStringLiteral("seed"), m.value(QStringLiteral("id")).toDouble()}});
    }
    return out;
}

// A fraction is cut towards zero, so 2.7 seeds like 2. The 9.0e18 bound lies just below 2^63
// (about 9.22e18), beyond which the conversion to a 64-bit integer is undefined.
QelTonePairValue Design::seeded(double n) const
{
    const Tones *t = shownTones();
    // QML numbers: anything that is not a finite integer seeds like 0.
    const std::int64_t seed = std::isfinite(n) && std::abs(n) < 9.0e18 ? std::int64_t(n) : 0;
    return t ? pairValue(t->seeded(seed)) : QelTonePairValue();
}

QelTonePairValue Design::accent(const QString &name) const
{
    const Tones *t = shownTones();
    const auto a = brandAccentByName(name);
    return t && a ? pairValue(t->accentPair(*a)) : QelTonePairValue();
}

QColor Design::currencyTint(const QString &currency) const
{
    const Tones *t = shownTones();
    // The primary colour comes from the scheme, so this case works without tones; other currencies
    // then get an invalid colour.
    if (currency == QLatin1String("CNY"))
        return QelTheme::instance()->scheme().primary;
    return t ? QColor::fromRgba(t->warning) : QColor();
}

QString Design::currencyIcon(const QString &currency) const
{
    return velmora::currencyIcon(currency);
}

} // namespace velmora
