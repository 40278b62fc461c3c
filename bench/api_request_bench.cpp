// Client-side cost of preparing one signed, encrypted request (payload and body
// encryption, signing string, HMAC) against the bare OpenSSL primitives on the same bytes.
#include "core/api/api_crypto.h"
#include "core/json/json.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

using namespace velmora;

namespace {

// Both benchmarks read one shared set of keys, query and body, so their times are for the same
// plaintexts. The first serialises the JSON and calls ApiCrypto::signRequest on every pass; the
// second prepares its texts once and times two AES-256-GCM encryptions and one HMAC-SHA256. The
// gap between the two results is what the client adds around the primitives.
struct Inputs {
    ApiKeys keys = ApiCrypto::deriveKeys(QStringLiteral("AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3"));
    Json query = Json::object();
    Json body = Json::object();
    Inputs()
    {
        query["room_id"] = 123456;
        query["p"] = "room@qel_chat_room_send";
        body["text"] = std::string(1000, 'a'); // ~1 KiB body
        body["kind"] = "text";
    }
};

const Inputs &inputs()
{
    // Built on the first call and shared afterwards; both benchmarks call this before their loop,
    // so key derivation is not timed.
    static const Inputs in;
    return in;
}

const QString kNonce = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kUuid = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");

void BM_PrepareSignedRequest(benchmark::State &state)
{
    const Inputs &in = inputs();
    const QByteArray nonce = kNonce.toLatin1();
    const QByteArray uuid = kUuid.toUtf8();
    for (auto _ : state) {
        // Serialising happens inside the loop because it is part of preparing each real request.
        const std::string query = compactJson(in.query);
        const std::string body = compactJson(in.body);
        // The body is passed as a view into the local string, which outlives the call; the fixed
        // time, nonce and uuid keep the signed input comparable between passes.
        const ApiCrypto::SignedRequest request = ApiCrypto::signRequest(
            in.keys, "POST", "/api", query, std::optional<QByteArrayView>(body), 1700000000, nonce, uuid);
        benchmark::DoNotOptimize(request.signature.constData());
    }
}
BENCHMARK(BM_PrepareSignedRequest);

void gcm(const QByteArray &key, const QByteArray &plain, unsigned char *out, unsigned char *tag)
{
    // 12 bytes is the default GCM nonce length in EVP, so no length call is needed. A fresh one is
    // drawn per call, and its cost is part of the measurement.
    unsigned char iv[12];
    RAND_bytes(iv, sizeof iv);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()), iv);
    EVP_EncryptUpdate(ctx, out, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                      static_cast<int>(plain.size()));
    // GCM adds no padding, so this writes no more ciphertext, but it completes the tag and must
    // run before the tag is read.
    EVP_EncryptFinal_ex(ctx, out + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
}

void BM_BarePrimitives(benchmark::State &state)
{
    const Inputs &in = inputs();
    // The same plaintexts and an equally long signing string, prepared outside the loop.
    const QByteArray queryText = QByteArray::fromStdString(compactJson(in.query));
    const QByteArray bodyText = QByteArray::fromStdString(compactJson(in.body));
    const QString payload = ApiCrypto::encryptText(in.keys.encryptKey, queryText);
    Json wrapped = Json::object();
    wrapped["xd"] = ApiCrypto::encryptText(in.keys.encryptKey, bodyText).toStdString();
    const QByteArray signing =
        ApiCrypto::signingString(QStringLiteral("POST"), QStringLiteral("/api"), payload,
                                 compactJsonText(wrapped), 1700000000, kNonce, kUuid)
            .toUtf8();
    // Sized for the body, the longer of the two texts; both encryptions write from the start, the
    // second over the first.
    std::vector<unsigned char> out(bodyText.size() + 64);
    unsigned char tag[16];
    unsigned char mac[32];
    unsigned int macLen = 0;
    for (auto _ : state) {
        gcm(in.keys.encryptKey, queryText, out.data(), tag);
        gcm(in.keys.encryptKey, bodyText, out.data(), tag);
        // Reads exactly 32 bytes of the key, so signKey must hold at least that many; mac has room
        // for the 32-byte SHA-256 result.
        HMAC(EVP_sha256(), in.keys.signKey.constData(), 32,
             reinterpret_cast<const unsigned char *>(signing.constData()),
             static_cast<size_t>(signing.size()), mac, &macLen);
        benchmark::DoNotOptimize(mac);
    }
}
BENCHMARK(BM_BarePrimitives);

} // namespace

BENCHMARK_MAIN();
