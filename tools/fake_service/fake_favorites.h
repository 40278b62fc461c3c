#pragma once

// Chunked favourite uploads of the fake service: each chunk is checked against the upload
// it continues (same request key, size and digest, the offset the service expects), the
// bytes are assembled and, once complete and matching their SHA-256, become a favourite.
//
//   FakeFavorites &favorites = FakeFavorites::of(service);  // installs its handlers
//   favorites.offsets = {100, 100};   // answer the next two chunks with these offsets
//   ... favorites.uploads (content replaced by its decoded length), favorites.cancels

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>

namespace velmora::fake {

class FakeService;

class FakeFavorites : public QObject {
    Q_OBJECT
public:
    static FakeFavorites &of(FakeService &service);

    // Records, in arrival order.
    QList<Json> uploads;
    QStringList cancels;

    // Controls: the offsets answered to the next chunks, one each, in place of "all received
    // so far" (a stalled, backwards or too-large offset is answered as it stands).
    QList<std::int64_t> offsets;
    // Stores a finished favourite (the mine handlers add it to the caller's list).
    std::function<Json(const QString &userId, Json favorite)> store;

    // The bytes of file favourites by id, served at fileLink(id).
    std::map<std::int64_t, QByteArray> files;
    // Keeps and serves a finished upload's bytes (the mine handlers register its link).
    std::function<void(std::int64_t id, QByteArray bytes)> keep;
    static QString fileLink(std::int64_t id);
    // How "favorite_file" answers (also set by /_fake/favorites/switch?file=…): "" as it is,
    // "zero" size 0, "huge" 20,971,521 bytes, "upper" the digest in upper case, "short" a
    // body one byte short of the size, "incomplete" without "sha256".
    QString fileFault;
    // With the demo data set: each caller's first list holds a favourite of every kind.
    bool demo = false;

private:
    explicit FakeFavorites(FakeService &service);
    Json chunk(const QString &userId, const Json &body);

    struct Upload {
        QString requestKey;
        std::int64_t size = 0;
        QString sha256;
        QByteArray bytes;
    };
    std::map<QString, Upload> m_uploads; // by upload id
    std::int64_t m_nextId = 1;
};

} // namespace velmora::fake
