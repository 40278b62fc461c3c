// Opening 10,000 end-to-end envelopes against the bare libsodium calls each one needs
// (signature check, sealed-box opening, authenticated decryption) on pre-decoded bytes.
// The difference is the price of the checks (canonical JSON, Base64) and of unlocking the
// guarded key pages once per opening, which BM_KeyUnlock measures alone and BM_BareGuardedKey
// adds to the bare calls.
#include "core/json/json.h"
#include "data/e2ee/canonical_json.h"
#include "data/e2ee/envelope_crypto.h"
#include "e2ee/envelope_builder.h"

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Measures opening the same envelopes at several depths, from plain libsodium calls up to parsing
// the text and opening it. Corpus builds each envelope once and keeps it as JSON, as text and as
// decoded bytes, so every benchmark works on identical messages. One iteration goes through the
// whole corpus, which makes the iteration times directly comparable and lets one be subtracted
// from another. The corpus is made on first use, before the timing loop of whichever benchmark
// asks first.
constexpr int kEnvelopes = 10'000;
constexpr std::int64_t kRoom = 40;
const QString kClientId = QStringLiteral("0123456789abcdef0123456789abcdef");

// The inputs of the three libsodium calls for one envelope, decoded beforehand so that the bare
// benchmarks pay for neither Base64 nor canonical JSON. The sealed key kept here is the one for
// Corpus::me, so only that device's box keys open it.
struct Bare {
    std::string signedPart;
    QByteArray signature;
    QByteArray sealed;
    QByteArray nonce;
    QByteArray ciphertext;
    std::string associated;
};

struct Corpus {
    test::TestDevice me = test::makeDevice(7);
    test::TestDevice other = test::makeDevice(7);
    test::TestDevice sender = test::makeDevice(9);
    // Initialised from me, so it must stay declared after it. It holds the same box keys that
    // BM_BareLibsodium reads from me directly.
    DeviceIdentity identity = me.identity();
    // These three vectors run in parallel: index i is the same message in each.
    std::vector<Json> envelopes;
    std::vector<std::string> texts;
    std::vector<Bare> bare;

    Corpus()
    {
        for (int i = 0; i < kEnvelopes; ++i) {
            test::EnvelopeParts parts;
            parts.roomId = kRoom;
            parts.clientId = kClientId;
            parts.plain = test::plainText(QStringLiteral("第%1条消息 message number %1").arg(i));
            // Two recipients put two sealed keys into each envelope, so an opening has to pick its
            // own by device id.
            parts.recipients = {&other, &me};
            parts.extraHeader = Json{{"sent_at", 1'700'000'000 + i}};
            Json envelope = test::buildEnvelope(sender, parts);
            Bare b;
            b.signedPart = EnvelopeCrypto::signedBytes(envelope, "signature");
            // These results are dereferenced without a check, which relies on the builder having
            // written valid Base64 into the fields.
            b.signature = *base64Decode(envelope["signature"].get<std::string>());
            b.sealed = *base64Decode(envelope["keys"][me.deviceId().toStdString()].get<std::string>());
            b.nonce = *base64Decode(envelope["nonce"].get<std::string>());
            b.ciphertext = *base64Decode(envelope["ciphertext"].get<std::string>());
            b.associated = EnvelopeCrypto::canonicalBytes(envelope["header"]);
            bare.push_back(std::move(b));
            // The text has to be made before the envelope is moved away on the next line.
            texts.push_back(compactJson(envelope));
            envelopes.push_back(std::move(envelope));
        }
    }
};

Corpus &corpus()
{
    // Google Benchmark may call a benchmark function several times while it settles on an
    // iteration count; the static keeps those calls from building the corpus again.
    static Corpus c;
    return c;
}

// Gives libsodium the unsigned bytes it expects. The pointer is a view, valid only while the
// argument lives unchanged.
const unsigned char *u(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}
const unsigned char *u(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

void BM_BareLibsodium(benchmark::State &state)
{
    Corpus &c = corpus();
    // One buffer for all messages, so allocation stays out of the figure. The decryption call is
    // not told its size, so it must remain larger than the longest plaintext in the corpus.
    std::string plain(4096, '\0');
    for (auto _ : state) {
        for (const Bare &b : c.bare) {
            // crypto_box_seal_open writes the sealed length less 48 bytes of overhead, so this
            // array fits a sealed key of exactly 80 bytes: 80 - 48 = 32.
            unsigned char key[32];
            unsigned long long length = 0;
            // The order matters: the signature is checked first, then the sealed box fills the
            // key, then the key decrypts the text. Each call returns 0 on success, and || stops at
            // the first failure, so decryption never runs with an unfilled key.
            if (crypto_sign_verify_detached(u(b.signature), u(b.signedPart), b.signedPart.size(),
                                            c.sender.signPublic.data()) != 0 ||
                crypto_box_seal_open(key, u(b.sealed), std::size_t(b.sealed.size()), c.me.boxPublic.data(),
                                     c.me.boxSecret.data()) != 0 ||
                crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()),
                                                           &length, nullptr, u(b.ciphertext),
                                                           std::size_t(b.ciphertext.size()), u(b.associated),
                                                           b.associated.size(), u(b.nonce), key) != 0)
                state.SkipWithError("bare opening failed");
            // Wiped after each envelope, also when a step failed, so the cost of clearing the key
            // belongs to the bare figure.
            sodium_memzero(key, sizeof key);
            benchmark::DoNotOptimize(length);
        }
    }
    // Reports envelopes per second: an iteration of 50 ms gives 200,000.
    state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

// The bare calls again with the message key opened inside the guarded key's unlock, as the
// opening keeps it: the floor under BM_EnvelopeOpen while the key stays protected.
void BM_BareGuardedKey(benchmark::State &state)
{
    Corpus &c = corpus();
    std::string plain(4096, '\0');
    for (auto _ : state) {
        for (const Bare &b : c.bare) {
            unsigned long long length = 0;
            const bool verified = crypto_sign_verify_detached(u(b.signature), u(b.signedPart), b.signedPart.size(),
                                                              c.sender.signPublic.data()) == 0;
            // A failed signature short-circuits before the unlock. Inside the callback, the box
            // secret and the key buffer come from the identity, and neither pointer is kept after
            // it returns.
            const bool opened = verified && c.identity.withBoxSecret([&](const unsigned char *secret, unsigned char *key) {
                const bool ok =
                    crypto_box_seal_open(key, u(b.sealed), std::size_t(b.sealed.size()), c.me.boxPublic.data(),
                                         secret) == 0 &&
                    crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()),
                                                               &length, nullptr, u(b.ciphertext),
                                                               std::size_t(b.ciphertext.size()), u(b.associated),
                                                               b.associated.size(), u(b.nonce), key) == 0;
                // The result is already stored in ok, so the key can be cleared before the
                // callback ends.
                sodium_memzero(key, DeviceIdentity::kMessageKeySize);
                return ok;
            });
            if (!opened)
                state.SkipWithError("bare opening failed");
            benchmark::DoNotOptimize(length);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

void BM_EnvelopeOpen(benchmark::State &state)
{
    // The corpus, the crypto object and the sender's public device are prepared outside the loop,
    // leaving only the openings in the figure. The client id, 7 and the room are the values the
    // envelopes were built with.
    Corpus &c = corpus();
    const EnvelopeCrypto crypto;
    const PublicDevice sender = c.sender.publicDevice();
    for (auto _ : state) {
        for (const Json &envelope : c.envelopes)
            benchmark::DoNotOptimize(crypto.open(kClientId, envelope, c.identity, 7, kRoom, sender));
    }
    state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

// The same with the strict parse of the message text that precedes every opening.
void BM_EnvelopeParseAndOpen(benchmark::State &state)
{
    Corpus &c = corpus();
    const EnvelopeCrypto crypto;
    const PublicDevice sender = c.sender.publicDevice();
    for (auto _ : state) {
        // Starts from the text instead of the ready JSON; the difference from BM_EnvelopeOpen is
        // the cost of parsing.
        for (const std::string &text : c.texts)
            benchmark::DoNotOptimize(
                crypto.open(kClientId, parseStrictJson(text), c.identity, 7, kRoom, sender));
    }
    state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

// What the one unlock and relock of the guarded key pages per opening costs alone; it
// depends on the machine (a page-protection change flushes the TLB, dear under a hypervisor).
void BM_KeyUnlock(benchmark::State &state)
{
    Corpus &c = corpus();
    for (auto _ : state) {
        // As many unlocks as there are envelopes, so this time can be set against the other
        // benchmarks as it stands. Returning the first byte makes the callback really read the
        // unlocked page.
        for (int i = 0; i < kEnvelopes; ++i)
            benchmark::DoNotOptimize(
                c.identity.withBoxSecret([](const unsigned char *s, unsigned char *) { return s[0]; }));
    }
    state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

} // namespace

// Each benchmark repeats until it has at least two seconds of measurements, which steadies the
// small differences between them.
BENCHMARK(BM_BareLibsodium)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareGuardedKey)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnvelopeOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnvelopeParseAndOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeyUnlock)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
