/*
 * Checks how two records are read from JSON: a file reference that tolerates a wrong shape and an
 * application directory that refuses one. Small builders assemble the directory text, with ids
 * spliced in raw so that their JSON type can vary from row to row. Accepted texts are read and
 * written back for comparison, while rejected ones must throw a FormatException whose message
 * tells a bad envelope from a bad item.
 */
#include "core/api/format_exception.h"
#include "data/application_directory.h"
#include "data/errand_file_ref.h"

#include <QTest>

using namespace velmora;

namespace {

QByteArray directory(const char *following)
{
    return QByteArray(R"({"enabled":true,"verified":false,"following":)") + following + "}";
}

QByteArray app(const char *id, const char *extra = "")
{
    // The public id is the same in each item built here, so the accepted row with two apps also
    // shows that a repeated public id is not refused; it is the id that must differ.
    return QByteArray(R"({"id":)") + id +
           R"(,"public_id":"a0123456789abcdef0123","name":"店","menu":[],"following":true)" + extra + "}";
}

} // namespace

class TstSharedRecords : public QObject {
    Q_OBJECT

private slots:
    void errandFileRef()
    {
        const auto ref = ErrandFileRef::fromJson(parseJson(QByteArray(
            R"({"id":"7","stage":"proof","kind":"image","name":"a.jpg","size":2048,"user_id":9})")));
        // The text "7" becomes the number 7, and user_id has no place in the record.
        QCOMPARE(ref, (ErrandFileRef{7, "proof", "image", "a.jpg", 2048}));
        // A JSON string in place of an object gives a default record, not an exception.
        QCOMPARE(ErrandFileRef::fromJson(Json("x")), ErrandFileRef{});
    }

    void directoryAccepted_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << directory("[]") << 0;
        QTest::newRow("numeric id") << directory("[" + app("1") + "]") << 1;
        QTest::newRow("text id") << directory("[" + app("\"12\"") + "]") << 1;
        QTest::newRow("two apps") << directory("[" + app("1") + "," + app("2") + "]") << 2;
        // Ids are compared in their text form.
        QTest::newRow("05 and 5 differ") << directory("[" + app("\"05\"") + "," + app("5") + "]") << 2;
    }
    void directoryAccepted()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const Json value = parseJson(json);
        const auto dir = ApplicationDirectory::fromJson(value);
        QVERIFY(dir.enabled());
        QCOMPARE(int(dir.following().size()), count);
        // What was read must be written back unchanged, including whether an id was a number or a
        // text.
        QCOMPARE(compactJson(dir.json()), compactJson(value));
    }

    void directoryRejected_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        const QString envelope = QStringLiteral("Invalid application directory");
        const QString item = QStringLiteral("Invalid followed application");
        QTest::newRow("not an object") << QByteArray("[]") << envelope;
        // The number 1 is not accepted as true.
        QTest::newRow("enabled not bool")
            << QByteArray(R"({"enabled":1,"verified":true,"following":[]})") << envelope;
        QTest::newRow("verified missing") << QByteArray(R"({"enabled":true,"following":[]})") << envelope;
        QTest::newRow("following not a list")
            << QByteArray(R"({"enabled":true,"verified":true,"following":{}})") << envelope;
        QTest::newRow("item not an object") << directory("[1]") << item;
        QTest::newRow("id zero") << directory("[" + app("0") + "]") << item;
        QTest::newRow("id text not a number") << directory("[" + app("\"x\"") + "]") << item;
        QTest::newRow("id fraction") << directory("[" + app("1.5") + "]") << item;
        QTest::newRow("id bool") << directory("[" + app("true") + "]") << item;
        // The number 3 and the text "3" share one text form, so they clash, unlike "05" and 5 in
        // the accepted rows.
        QTest::newRow("duplicate id") << directory("[" + app("3") + "," + app("\"3\"") + "]") << item;
        // Items are written out from here on because app() fixes the very fields these rows break.
        QTest::newRow("empty public id")
            << directory(R"([{"id":1,"public_id":"","name":"n","menu":[],"following":true}])") << item;
        QTest::newRow("name not text")
            << directory(R"([{"id":1,"public_id":"p","name":5,"menu":[],"following":true}])") << item;
        QTest::newRow("menu missing")
            << directory(R"([{"id":1,"public_id":"p","name":"n","following":true}])") << item;
        QTest::newRow("not following")
            << directory(R"([{"id":1,"public_id":"p","name":"n","menu":[],"following":false}])") << item;
    }
    void directoryRejected()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        try {
            ApplicationDirectory::fromJson(parseJson(json));
            // Reached only when nothing was thrown; without it, a wrongly accepted text would
            // pass.
            QFAIL("accepted");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TstSharedRecords)
#include "tst_shared_records.moc"
