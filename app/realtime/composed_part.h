#pragma once

// The items of one composed message, in the order the composer shows them.

#include "data/link_card.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <variant>

namespace velmora {

struct ComposedText {
    QString text;
    QList<std::int64_t> mentions; // 0 stands for everyone
};

struct ComposedFile {
    QString name;
    QByteArray bytes;
    QString kind; // "image", "file", "video", …
};

struct ComposedCard {
    LinkCard card;
};

struct ComposedPart {
    std::variant<ComposedText, ComposedFile, ComposedCard> item;

    ComposedPart(ComposedText text) : item(std::move(text)) {}
    ComposedPart(ComposedFile file) : item(std::move(file)) {}
    ComposedPart(ComposedCard card) : item(std::move(card)) {}
};

} // namespace velmora
