#pragma once

// The message being written: free text with pending attachments held inside it, each as
// one private-use marker character at the place where it sits between the words.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

// One pending attachment; exactly one of bytes and path is set.
struct ComposerItem {
    QString kind; // "image" or "file"
    QString name;
    qint64 size = 0;
    QString path;
    std::optional<QByteArray> bytes;
    std::optional<double> aspectRatio; // width / height of a picture, when known

    // A picture held in memory; its aspect ratio from the header when that can be read.
    static ComposerItem fromImageBytes(QByteArray bytes, QString name);
    // An image for .jpg .jpeg .png .gif .webp .bmp, else a file; read only when sent.
    static ComposerItem fromPath(const QString &path, qint64 size);
    // A file whose content is already in memory (a packed folder).
    static ComposerItem fromFileBytes(QString name, QByteArray bytes);

    // The bytes in memory, else the whole file; throws ComposerFileError when it cannot be read.
    QByteArray readBytes() const;
};

// A file of the composer that cannot be found, opened or read.
class ComposerFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Marker (one UTF-16 unit) and item, in the order the markers stand in the text.
using ComposerItemList = std::vector<std::pair<char16_t, ComposerItem>>;

// One record of the message: a text run or an item.
struct ComposerPart {
    std::optional<ComposerItem> item;
    QString text;
    bool isItem() const { return item.has_value(); }
};

// A selection as the field holds it: base and extent, -1 when there is none.
struct ComposerSelection {
    int base = -1;
    int extent = -1;
    bool valid() const { return base >= 0 && extent >= 0; }
    bool collapsed() const { return base == extent; }
    int start() const { return base < extent ? base : extent; }
    int end() const { return base < extent ? extent : base; }
    static ComposerSelection caret(int at) { return {at, at}; }
    bool operator==(const ComposerSelection &) const = default;
};

// What the composer's parts say about sending.
struct ComposerMeasure {
    bool hasText = false; // trimmed text not empty; a chip counts
    int longest = 0;      // code points of the longest text record
    bool overLimit = false;
};

class ComposerController {
public:
    static constexpr char16_t kFirstMarker = 0xE000;
    static constexpr char16_t kLastMarker = 0xF8FF;
    static constexpr int kMaxTextRunes = 5000;

    const QString &text() const { return m_text; }
    ComposerSelection selection() const { return m_selection; }
    // What the field now holds (typing, undo, drag and drop).
    void setValue(QString text, ComposerSelection selection);
    const std::map<char16_t, ComposerItem> &items() const { return m_items; }
    // Adds items without touching the text (a restored composer's items).
    void addItems(const std::map<char16_t, ComposerItem> &items);

    static bool isPrivateUse(char16_t c) { return c >= kFirstMarker && c <= kLastMarker; }
    bool isChip(char16_t c) const { return isPrivateUse(c) && m_items.count(c) > 0; }
    const ComposerItem *itemOf(char16_t marker) const;

    // Each item gets a fresh marker; the run of them replaces the selection (or goes at the
    // end) and the caret follows it. Throws std::logic_error "No room for another item".
    void insertItems(const std::vector<ComposerItem> &items);
    ComposerItemList liveItems() const;
    int itemCount() const;
    std::vector<ComposerPart> parts() const;
    ComposerMeasure measure() const;
    // Clears the items, adds `items`, and answers `text` without the private-use
    // characters that are not among them.
    QString restore(const QString &text, const ComposerItemList *items);
    void clear();

    // Replaces the selection (the end when there is none) and puts the caret after it.
    void replaceSelection(const QString &insert);
    // Inserts at an offset clamped to the text, caret after it.
    void insertAt(int offset, const QString &insert);
    // Deletes a selected range, else the user-perceived character before the caret.
    void backspace();

private:
    char16_t allocateMarker() const;

    QString m_text;
    ComposerSelection m_selection;
    std::map<char16_t, ComposerItem> m_items;
};

} // namespace velmora
