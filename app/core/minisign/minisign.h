#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

// Why a downloaded installer was refused. Text form: "MinisignException: " + message.
class MinisignException : public std::exception {
public:
    explicit MinisignException(QString message);

    const QString &message() const noexcept { return m_message; }
    QString toString() const { return QStringLiteral("MinisignException: ") + m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// Verification of installers against minisign signatures of the release signing key.
// Blocking (it reads the whole file): run it on a worker thread.
class Minisign {
public:
    // The release signing key: a minisign public-key file, base64-encoded as a whole.
    static const char *const builtInPublicKey;

    // Completes when the file is signed by the built-in key, its trusted comment is
    // signed too, and the comment's "version:" field equals the announced version;
    // otherwise throws MinisignException. A file that cannot be read throws
    // std::runtime_error.
    static void verify(const QString &filePath, const QString &signatureText,
                       const QString &announcedVersion);

    // The same against another public key (a test key).
    static void verify(const QString &filePath, const QString &signatureText, const QString &announcedVersion,
                       const QString &publicKeyText);
};

} // namespace velmora
