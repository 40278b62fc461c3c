// The minisign public-key and signature readers, through verification against the test
// key and payload: the input is the decoded text of a signature or key file (encoded here,
// as the release feed does) or the feed's base64 text itself. Refusals are
// MinisignExceptions; acceptance needs the one signed trusted comment.
#include "core/minisign/minisign.h"
#include "fuzz_support.h"
#include "support/test_paths.h"

#include <QFile>

using namespace velmora;
using velmora::fuzz::Input;

namespace {

QString fixture(const char *name)
{
    QFile file(velmora::test::fixturePath(u"minisign/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        velmora::fuzz::fault(__FILE__, __LINE__, name);
    return QString::fromLatin1(file.readAll());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString payload = velmora::test::fixturePath(u"minisign/payload.bin");
    static const QString key = fixture("key.pub.b64");
    static const QString signature = fixture("prehashed.minisig.b64");

    Input input(data, size);
    const uint8_t mode = input.byte() % 4;
    const QByteArray rest = input.rest();
    const bool encode = mode < 2;
    const QString text = encode ? QString::fromLatin1(rest.toBase64()) : QString::fromUtf8(rest);
    const bool fuzzSignature = mode % 2 == 0;
    try {
        Minisign::verify(payload, fuzzSignature ? text : signature, QStringLiteral("2.7.50"),
                         fuzzSignature ? key : text);
    } catch (const MinisignException &e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    }
    // Accepted: the signature must carry the comment that was signed.
    if (fuzzSignature && encode)
        FUZZ_CHECK(rest.contains("trusted comment: timestamp:1765800000\tfile:payload.bin\tversion:2.7.50"));
    return 0;
}
