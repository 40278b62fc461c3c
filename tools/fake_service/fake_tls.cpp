/*
 * Builds a small certificate chain with OpenSSL and hands it to Qt: a self-signed authority and a
 * server certificate signed by it, each on a fresh P-256 key. The authority has to be made first,
 * because its name, key identifier and private key go into the server certificate. Finished
 * objects cross over to Qt as PEM text written to a memory BIO. Both ends must use the same cached
 * result, since the client configuration trusts exactly the authority that signed what the server
 * presents.
 */
#include "fake_tls.h"

#include <QSslKey>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace velmora::fake {

namespace {

// One deleter with an overload per handle type, so the handles are released even when `check`
// throws halfway.
struct Free {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test TLS: ") + what);
}

Key newKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const char *value)
{
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the original still has to be freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Signed by `issuer` (itself when none).
Cert newCertificate(EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey)
{
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    X509 *x = cert.get();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from an hour ago, which tolerates small clock differences, until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The key identifier extensions read from this context: "hash" needs the subject's public key
    // already set, and "keyid" copies the issuer's subject key identifier, which the authority
    // therefore has to carry.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    if (!issuer) {
        addExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(x, &ctx, NID_subject_key_identifier, "hash");
    } else {
        addExtension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(x, &ctx, NID_ext_key_usage, "serverAuth");
        addExtension(x, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(x, &ctx, NID_authority_key_identifier, "keyid");
    }
    // The signature covers all fields and extensions, so nothing may be changed after it.
    check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    // The bytes belong to the BIO; the QByteArray copies them before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

QSslCertificate toQt(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate encoding");
    return QSslCertificate(bioText(bio.get()), QSsl::Pem);
}

QSslKey toQt(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key encoding");
    return QSslKey(bioText(bio.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

TestTls make()
{
    const Key caKey = newKey();
    const Cert ca = newCertificate(caKey.get(), "Velmora Test Authority", 1, nullptr, nullptr);
    const Key serverKey = newKey();
    const Cert server = newCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());

    TestTls tls;
    tls.authority = toQt(ca.get());
    tls.server = QSslConfiguration::defaultConfiguration();
    tls.server.setLocalCertificate(toQt(server.get()));
    tls.server.setPrivateKey(toQt(serverKey.get()));
    tls.server.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    return tls;
}

} // namespace

QSslConfiguration TestTls::client() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(authority);
    return config;
}

const TestTls &testTls()
{
    // Initialised once, even with concurrent first calls; if `make` throws, the next call tries
    // again.
    static const TestTls tls = make();
    return tls;
}

} // namespace velmora::fake
