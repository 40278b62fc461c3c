// What the sign-in card reads from the service: the picture code's data URI (decoded with a
// size cap, then as a picture of bounded size), the indexes' kinds, the password policy,
// a new-device challenge's methods and an error's attempts left, and the card made from them. Input: a JSON object with
// any of "image", "index", "policy", "challenge" and "data".
#include "fuzz_support.h"
#include "pages/sign_in/sign_in_rules.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // The raw input as a URI too: the decoder must hold for any text.
    for (const QString &uri : {QString::fromUtf8(raw), jsonText(jsonField(parseJson(raw), "image"))}) {
        if (const std::optional<QByteArray> bytes = sign_in::decodeDataUri(uri)) {
            FUZZ_CHECK(uri.size() <= sign_in::kMaxCaptchaUri);
            const QImage picture = sign_in::decodeCaptchaPicture(*bytes);
            FUZZ_CHECK(picture.isNull() || (picture.width() <= 1024 && picture.height() <= 1024));
        }
    }
    const Json json = parseJson(raw);
    if (json.is_discarded())
        return 0;
    const Json &index = jsonField(json, "index");
    const QStringList kinds = sign_in::allowedKinds(index, "login_types");
    FUZZ_CHECK(!kinds.isEmpty());
    FUZZ_CHECK(kinds.contains(sign_in::kindInForce(index, "login_types", "default_login_type", {})));
    sign_in::AuthInputs in;
    in.index = &index;
    in.policy = &jsonField(json, "policy");
    const AuthFace face = sign_in::authFace(in);
    FUZZ_CHECK(face.kinds.size() == kinds.size() && kinds.contains(face.kind));
    sign_in::passwordMeetsPolicy(QStringLiteral("abcdefg1"), jsonField(json, "policy"));
    const Json &methods = jsonField(jsonField(json, "challenge"), "methods");
    FUZZ_CHECK(sign_in::challengeMethods(jsonField(json, "challenge")).size() ==
               (methods.is_object() ? methods.size() : 0));
    sign_in::attemptsLeft(jsonField(json, "data"));
    sign_in::legalParagraphs(jsonText(jsonField(json, "image")));
    return 0;
}
