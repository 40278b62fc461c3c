/*
 * Checks how favorites and addresses are read from and written to JSON, and when a favorite yields
 * a link. Reading is lenient: the missing or mistyped fields tried here fall back to a default or
 * stay unset instead of raising an error. Written addresses are compared as text, so key order
 * matters too.
 */
#include <QTest>

#include "data/mine.h"

using namespace velmora;

class TstMine : public QObject {
    Q_OBJECT

private slots:
    void favoriteFromJson()
    {
        // Numbers may arrive as text, so "5" and "640" are read as 5 and 640. A height of 480.5 is
        // not whole and stays unset rather than being cut to 480.
        const auto f = Favorite::fromJson(parseJson(QByteArray(
            R"({"id":"5","kind":"image","content":"c","title":"t","source":"s","name":"a.png","size":10,
                "width":"640","height":480.5,"created_at":1700000000,"mime":"image/png"})")));
        QCOMPARE(f.id, 5);
        QCOMPARE(f.kind, QStringLiteral("image"));
        QCOMPARE(f.name, QStringLiteral("a.png"));
        QCOMPARE(f.size, 10);
        QCOMPARE(f.width, std::optional<std::int64_t>(640));
        QCOMPARE(f.height, std::nullopt);
        QCOMPARE(f.duration, std::nullopt);
        QCOMPARE(f.createdAt, 1700000000);
        QCOMPARE(Favorite::fromJson(Json()), Favorite{});
    }

    void linkUri_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::newRow("link") << "link"
                              << "https://example.com/a"
                              << "https://example.com/a";
        QTest::newRow("unparsable link") << "link"
                                         << "http://[::1"
                                         << "";
        // The kind decides: a valid URL in any kind tried here other than "link" gives no link.
        QTest::newRow("text kind with a url") << "text"
                                              << "https://example.com/a"
                                              << "";
        QTest::newRow("file kind with a url") << "file"
                                              << "https://example.com/a"
                                              << "";
    }
    void linkUri()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, url);
        Favorite f;
        f.kind = kind;
        f.content = content;
        const auto uri = f.linkUri();
        // An empty url column stands for no link, so the text is compared just when there is one.
        QCOMPARE(uri.has_value(), !url.isEmpty());
        if (uri)
            QCOMPARE(uri->toString(), url);
    }

    void addressToJson()
    {
        // The id is left out while unset and comes first once it is 42. The province name is not
        // written, only its code.
        Address a;
        a.name = "张三";
        a.province = "广东省";
        a.provinceCode = "440000";
        a.isDefault = true;
        QCOMPARE(
            compactJson(a.toJson()),
            std::string(R"({"name":"张三","phone":"","city":"","district":"","address":"","tag":"",)"
                        R"("province_code":"440000","city_code":"","district_code":"","is_default":true})"));
        a.id = 42;
        a.isDefault = false;
        const std::string saved = compactJson(a.toJson());
        QVERIFY(saved.starts_with(R"({"id":42,"name":"张三")"));
        QVERIFY(saved.ends_with(R"("is_default":false})"));
        QVERIFY(saved.find("广东省") == std::string::npos);
    }

    void addressFromJson()
    {
        const auto a = Address::fromJson(parseJson(QByteArray(
            R"({"id":3,"name":"李四","phone":"138","city":"广州市","province_code":"440000","province":"广东省",
                "city_code":"440100","district_code":"440103","district":"荔湾区","address":"路1号","tag":"家",
                "is_default":true})")));
        QCOMPARE(a, (Address{3, "李四", "138", "广州市", "440000", "广东省", "440100", "440103", "荔湾区",
                             "路1号", "家", true}));
        // Text "true" does not count as a boolean, so the flag stays false.
        QCOMPARE(Address::fromJson(parseJson(QByteArray(R"({"is_default":"true"})"))).isDefault, false);
        // A round trip keeps everything but the province name.
        Address back = Address::fromJson(a.toJson());
        // toJson drops the province name, so it is copied back before comparing the rest.
        back.province = a.province;
        QCOMPARE(back, a);
    }
};

QTEST_GUILESS_MAIN(TstMine)
#include "tst_mine.moc"
