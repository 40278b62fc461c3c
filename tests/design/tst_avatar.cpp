#include "core/config/app_config.h"
#include "design/avatar.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(std::optional<QString>)

class TstAvatar : public QObject {
    Q_OBJECT
private slots:
    // Runs after each data row as well, so a row that sets an http base cannot loosen the address
    // rules for the next test.
    void cleanup() { setServiceBaseUrl(builtInServiceBaseUrl()); }
    void source_data();
    void source();
    void imageIdRoundTrip_data();
    void imageIdRoundTrip();
    void imageIdRefusesWhatWouldNotResolve_data();
    void imageIdRefusesWhatWouldNotResolve();
    void decodesAtTheWidthShown();
    void groupCellsDecodeAtHalfSize();
    void groupMemberPeople();
};

void TstAvatar::source_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("resolved"); // empty: the letter tile, no request
    QTest::newRow("https") << "https://api.example.cn"
                           << "https://cdn.example.cn/a.png"
                           << "https://cdn.example.cn/a.png";
    QTest::newRow("http under https") << "https://api.example.cn"
                                      << "http://cdn.example.cn/a.png"
                                      << "";
    QTest::newRow("http under http") << "http://127.0.0.1:8080"
                                     << "http://127.0.0.1:9/a.png"
                                     << "http://127.0.0.1:9/a.png";
    // The base ends in a slash and the path begins with one; the result must have a single slash
    // between them.
    QTest::newRow("relative") << "https://api.example.cn/"
                              << "/files/a.png"
                              << "https://api.example.cn/files/a.png";
    // Begins with a slash like the row above but names another host, so it must not be taken for a
    // path on the service.
    QTest::newRow("protocol relative") << "https://api.example.cn"
                                       << "//evil.example/a.png"
                                       << "";
    QTest::newRow("empty") << "https://api.example.cn"
                           << ""
                           << "";
    QTest::newRow("foreign scheme") << "https://api.example.cn"
                                    << "file:///etc/passwd"
                                    << "";
    QTest::newRow("bare name") << "https://api.example.cn"
                               << "a.png"
                               << "";
}

void TstAvatar::source()
{
    QFETCH(QString, server);
    QFETCH(QString, url);
    QFETCH(QString, resolved);
    setServiceBaseUrl(QUrl(server));
    const auto s = avatarSource(url, 40, 1.5);
    if (resolved.isEmpty()) {
        QCOMPARE(s, std::nullopt);
        // The instance method reports a refusal as an empty string where the free function gives
        // nullopt.
        QCOMPARE(Design::instance()->avatarSource(url, 40, 1.5), QString());
        return;
    }
    QVERIFY(s);
    // 40 at a ratio of 1.5 gives the decode width 60.
    QCOMPARE(*s, avatarImageUrl(resolved, 60));
    const AvatarImageSource parsed = parseAvatarImageId(s->mid(QStringLiteral("image://avatar/").size()));
    QVERIFY(parsed.valid);
    QCOMPARE(parsed.url, resolved);
    QCOMPARE(parsed.width, 60);
}

void TstAvatar::imageIdRoundTrip_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("query and fragment") << "https://cdn.example.cn/a.png?x=1&y=%2F#f";
    QTest::newRow("non-ascii") << "https://cdn.example.cn/头像/张三.png";
    QTest::newRow("percent and spaces") << "https://cdn.example.cn/a%20b/c d.png";
}

void TstAvatar::imageIdRoundTrip()
{
    QFETCH(QString, url);
    // A raw ? or # would end the path and %2F could be decoded on the way, so an address placed in
    // the id as it stands would not survive QUrl. The rows hold just such characters.
    const QUrl image(avatarImageUrl(url, 81));
    QCOMPARE(image.scheme(), QStringLiteral("image"));
    QCOMPARE(image.host(), QStringLiteral("avatar"));
    // The id as the kit's round image and the engine hand it to the provider.
    const AvatarImageSource parsed = parseAvatarImageId(image.path().mid(1));
    QVERIFY(parsed.valid);
    QCOMPARE(parsed.url, url);
    QCOMPARE(parsed.width, 81);
}

void TstAvatar::imageIdRefusesWhatWouldNotResolve_data()
{
    QTest::addColumn<QString>("id");
    // Builds the second half of an id: base64url without padding, whose alphabet has no slash to
    // clash with the one after the width. Rows built with it therefore fail on the address or the
    // width, not on the encoding.
    const auto enc = [](const char *s) {
        return QString::fromLatin1(
            QByteArray(s).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    QTest::newRow("file") << "40/" + enc("file:///etc/passwd");
    QTest::newRow("http under https") << "40/" + enc("http://127.0.0.1/a.png");
    QTest::newRow("relative") << "40/" + enc("/a.png");
    QTest::newRow("no width") << enc("https://cdn.example.cn/a.png");
    QTest::newRow("negative width") << "-1/" + enc("https://cdn.example.cn/a.png");
    QTest::newRow("not base64") << QStringLiteral("40/https://cdn.example.cn/a.png");
    QTest::newRow("empty") << QString();
}

void TstAvatar::imageIdRefusesWhatWouldNotResolve()
{
    QFETCH(QString, id);
    // The https base is what makes the http row invalid; under an http base such an address is
    // accepted.
    setServiceBaseUrl(QUrl(QStringLiteral("https://api.example.cn")));
    QVERIFY(!parseAvatarImageId(id).valid);
}

void TstAvatar::decodesAtTheWidthShown()
{
    QImage big(400, 200, QImage::Format_RGB32);
    big.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(big.save(&buffer, "PNG"));
    // Width 60 from a 400 x 200 picture keeps the 2:1 shape, hence the height of 30.
    QCOMPARE(decodeAvatar(png, 60).size(), QSize(60, 30));
    // Never scaled up, and 0 keeps the stored size.
    QCOMPARE(decodeAvatar(png, 800).size(), QSize(400, 200));
    QCOMPARE(decodeAvatar(png, 0).size(), QSize(400, 200));
    QVERIFY(decodeAvatar("not a picture", 60).isNull());
    QCOMPARE(avatarDecodeWidth(40, 1.25), 50);
    QCOMPARE(avatarDecodeWidth(41, 1.5), 62); // 61.5 to the nearest pixel
}

void TstAvatar::groupCellsDecodeAtHalfSize()
{
    setServiceBaseUrl(QUrl(QStringLiteral("https://api.example.cn")));
    // A face in a group tile takes half the tile's size: 44 / 2 * 1.5 = 33.
    QCOMPARE(groupCellDecodeWidth(44, 1.5), 33);
    // The second picture is plain http under an https base and so is refused. That blanks its
    // image but keeps the member in the list, with name and seed.
    const QVariantList faces = Design::instance()->groupMembers(
        {QVariantMap{{"id", 7}, {"name", "Ann"}, {"avatar", "/u/7.png"}},
         QVariantMap{{"id", -3}, {"name", "Bo"}, {"avatar", "http://cdn.example.cn/3.png"}}},
        44, 1.5);
    QCOMPARE(faces.size(), 2);
    const QVariantMap first = faces[0].toMap();
    QCOMPARE(first.value("image").toString(), avatarImageUrl("https://api.example.cn/u/7.png", 33));
    QCOMPARE(first.value("name").toString(), QStringLiteral("Ann"));
    QCOMPARE(first.value("seed").toDouble(), 7.0);
    // A member whose picture does not resolve keeps the letter tile.
    QCOMPARE(faces[1].toMap().value("image").toString(), QString());
    QCOMPARE(faces[1].toMap().value("seed").toDouble(), -3.0);
}

void TstAvatar::groupMemberPeople()
{
    // The result follows the order of these ids and has one entry for each, known or not.
    const QList<std::int64_t> faces{1, 2, 3, 4, 5};
    const MemberFace self{1, QStringLiteral("Me"), QStringLiteral("/me.png")};
    const QList<FaceContact> contacts{
        {1, QStringLiteral("remark of me"), QStringLiteral("contact me"), QStringLiteral("/c1.png")},
        {2, QString(), QStringLiteral("Empty remark"), QStringLiteral("/c2.png")},
        {3, QStringLiteral("Old"), QStringLiteral("Three"), QStringLiteral("/old.png")},
        {3, QStringLiteral("New"), QStringLiteral("Three"), QStringLiteral("/new.png")},
    };
    // Id 2 is also among the contacts, where the remark is empty. The contact still wins over this
    // entry, for the name as well as the picture.
    const QHash<std::int64_t, FacePerson> people{
        {2, {QStringLiteral("Dir two"), QStringLiteral("/d2.png")}},
        {4, {QStringLiteral("Dir four"), std::nullopt}},
    };
    const QList<MemberFace> expected{
        {1, QStringLiteral("Me"), QStringLiteral("/me.png")},           // the signed-in user beats a contact
        {2, QStringLiteral("Empty remark"), QStringLiteral("/c2.png")}, // empty remark: the contact's name
        {3, QStringLiteral("New"), QStringLiteral("/new.png")},         // the later contact wins
        {4, QStringLiteral("Dir four"), QString()},                     // directory, absent avatar
        {5, QString(), QString()},                                      // nobody knows 5
    };
    QCOMPARE(velmora::groupMemberPeople(faces, people, contacts, self), expected);
    // Signed out: id 1 comes from the contact's remark.
    QCOMPARE(velmora::groupMemberPeople({1}, people, contacts, std::nullopt).value(0).name,
             QStringLiteral("remark of me"));
}

QTEST_MAIN(TstAvatar)
#include "tst_avatar.moc"
