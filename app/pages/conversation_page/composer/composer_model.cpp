/*
 * Keeps a message under composition as one string in which each attachment is a single private-use
 * character, plus a map from that character to its item. The item factories build attachments from
 * memory or a path, and the controller gives them markers and splices them into the text. Readers
 * such as parts() and liveItems() walk the text and look markers up in the map, so the text
 * decides what is in the message and in which order. Deleting a marker from the text leaves its
 * map entry behind until clear() or restore().
 */
#include "pages/conversation_page/composer/composer_model.h"

#include "core/format/format.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace velmora {

// ---- items --------------------------------------------------------------------------------

ComposerItem ComposerItem::fromImageBytes(QByteArray bytes, QString name)
{
    // The size is taken and the header read before the bytes are moved into the item, because the
    // buffer reads from the parameter itself. A header that cannot be read leaves aspectRatio
    // unset; a 400 by 200 picture gives 2.0.
    ComposerItem item;
    item.kind = QStringLiteral("image");
    item.name = std::move(name);
    item.size = bytes.size();
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::ReadOnly)) {
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.width() >= 1 && size.height() >= 1)
            item.aspectRatio = double(size.width()) / double(size.height());
    }
    item.bytes = std::move(bytes);
    return item;
}

ComposerItem ComposerItem::fromPath(const QString &path, qint64 size)
{
    // Only the last suffix counts, in lower case: "Trip.JPG" is an image, "photo.png.zip" a file.
    // The content is not opened here.
    static const QStringList images{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    const QFileInfo info(path);
    ComposerItem item;
    item.kind = images.contains(info.suffix().toLower()) ? QStringLiteral("image") : QStringLiteral("file");
    item.name = info.fileName();
    item.size = size;
    item.path = path;
    return item;
}

ComposerItem ComposerItem::fromFileBytes(QString name, QByteArray bytes)
{
    ComposerItem item;
    item.kind = QStringLiteral("file");
    item.name = std::move(name);
    item.size = bytes.size();
    item.bytes = std::move(bytes);
    return item;
}

QByteArray ComposerItem::readBytes() const
{
    if (bytes)
        return *bytes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ComposerFileError(file.errorString().toStdString());
    // readAll() returns what it got even when reading fails midway, so the error state is checked
    // afterwards to keep a partial file from passing as whole.
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ComposerFileError(file.errorString().toStdString());
    return content;
}

// ---- the controller -----------------------------------------------------------------------

void ComposerController::setValue(QString text, ComposerSelection selection)
{
    // The selection is stored unchecked; the editing methods clamp it to the text when they use
    // it.
    m_text = std::move(text);
    m_selection = selection;
}

void ComposerController::addItems(const std::map<char16_t, ComposerItem> &items)
{
    for (const auto &[marker, item] : items)
        m_items.insert_or_assign(marker, item);
}

const ComposerItem *ComposerController::itemOf(char16_t marker) const
{
    // The pointer refers into the map. Adding other items leaves it valid, but clear() and
    // restore() end its life.
    const auto it = m_items.find(marker);
    return it == m_items.end() ? nullptr : &it->second;
}

char16_t ComposerController::allocateMarker() const
{
    // The markers in the text, once, so the walk does not rescan the text per code point.
    std::vector<bool> used(kLastMarker - kFirstMarker + 1, false);
    // Private-use characters in the text count as taken even without an item, since a new item on
    // such a marker would turn them into chips. Items no longer in the text count too, so an undo
    // that brings a marker back finds its own item.
    for (const QChar c : m_text)
        if (isPrivateUse(c.unicode()))
            used[c.unicode() - kFirstMarker] = true;
    for (const auto &[marker, item] : m_items)
        used[marker - kFirstMarker] = true;
    // The lowest free marker wins: with U+E000 and U+E002 taken the answer is U+E001. The range
    // has room for 6400.
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i])
            return static_cast<char16_t>(kFirstMarker + i);
    throw std::logic_error("No room for another item");
}

void ComposerController::insertItems(const std::vector<ComposerItem> &items)
{
    if (items.empty())
        return;
    QString run;
    std::vector<char16_t> added;
    try {
        for (const ComposerItem &item : items) {
            // The item enters the map before the next round, so the next allocateMarker() sees its
            // marker as taken. The text is touched only after every item has a marker.
            const char16_t marker = allocateMarker();
            m_items.emplace(marker, item);
            added.push_back(marker);
            run.append(QChar(marker));
        }
    } catch (...) {
        // All or nothing: the composer stays as it was.
        for (const char16_t marker : added)
            m_items.erase(marker);
        throw;
    }
    replaceSelection(run);
}

ComposerItemList ComposerController::liveItems() const
{
    ComposerItemList live;
    std::vector<char16_t> seen;
    for (const QChar c : m_text) {
        const char16_t u = c.unicode();
        // A marker that occurs twice is listed once, at its first place; parts() gives an item for
        // both.
        if (!isChip(u) || std::find(seen.begin(), seen.end(), u) != seen.end())
            continue;
        seen.push_back(u);
        live.emplace_back(u, m_items.at(u));
    }
    return live;
}

int ComposerController::itemCount() const
{
    return static_cast<int>(liveItems().size());
}

std::vector<ComposerPart> ComposerController::parts() const
{
    std::vector<ComposerPart> out;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        // Text between chips is trimmed and blank runs are dropped, so "hi ", a chip and " " give
        // the text "hi" and the item.
        QString run = m_text.mid(start, end - start).trimmed();
        if (!run.isEmpty())
            out.push_back({std::nullopt, std::move(run)});
    };
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const char16_t u = m_text.at(i).unicode();
        if (!isChip(u))
            continue;
        flush(i);
        out.push_back({m_items.at(u), QString()});
        start = i + 1;
    }
    flush(m_text.size());
    return out;
}

ComposerMeasure ComposerController::measure() const
{
    ComposerMeasure m;
    for (const QChar c : m_text)
        if (!c.isSpace()) {
            m.hasText = true;
            break;
        }
    // Blank text keeps the zero defaults. A chip is not a space, so a message of attachments alone
    // has hasText true and longest 0.
    if (!m.hasText)
        return m;
    for (const ComposerPart &part : parts())
        if (!part.isItem())
            m.longest = std::max(m.longest, static_cast<int>(runeCount(part.text)));
    // The limit holds for each run: 3000 characters, a chip and 3000 more give longest 3000,
    // within the limit.
    m.overLimit = m.longest > kMaxTextRunes;
    return m;
}

QString ComposerController::restore(const QString &text, const ComposerItemList *items)
{
    // The stored text stays as it is; the caller has to pass the answer to setValue().
    m_items.clear();
    if (items)
        for (const auto &[marker, item] : *items)
            m_items.insert_or_assign(marker, item);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isPrivateUse(c.unicode()) || m_items.count(c.unicode()))
            out.append(c);
    return out;
}

void ComposerController::clear()
{
    m_items.clear();
    m_text.clear();
    m_selection = ComposerSelection::caret(0);
}

void ComposerController::replaceSelection(const QString &insert)
{
    const int length = static_cast<int>(m_text.size());
    int start = length;
    int end = length;
    // Clamping covers a selection that reaches past the text. In "hello" with 1 to 3 selected,
    // inserting "X" gives "hXlo" with the caret at 2.
    if (m_selection.valid()) {
        start = std::clamp(m_selection.start(), 0, length);
        end = std::clamp(m_selection.end(), 0, length);
    }
    m_text.replace(start, end - start, insert);
    m_selection = ComposerSelection::caret(start + static_cast<int>(insert.size()));
}

void ComposerController::insertAt(int offset, const QString &insert)
{
    const int at = std::clamp(offset, 0, static_cast<int>(m_text.size()));
    m_text.insert(at, insert);
    m_selection = ComposerSelection::caret(at + static_cast<int>(insert.size()));
}

void ComposerController::backspace()
{
    const int length = static_cast<int>(m_text.size());
    ComposerSelection selection = m_selection.valid() ? m_selection : ComposerSelection::caret(length);
    if (!selection.collapsed()) {
        const int start = std::clamp(selection.start(), 0, length);
        const int end = std::clamp(selection.end(), 0, length);
        m_text.remove(start, end - start);
        m_selection = ComposerSelection::caret(start);
        return;
    }
    const int caret = std::clamp(selection.base, 0, length);
    if (caret == 0)
        return;
    // The last extended grapheme cluster of the text before the caret.
    const QString before = m_text.left(caret);
    // Steps by user-perceived characters: an emoji of two UTF-16 units after "a" has its boundary
    // at 1, so both units go together and no half of a pair stays.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, before);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    const int cut = previous < 0 ? caret - 1 : static_cast<int>(previous);
    m_text.remove(cut, caret - cut);
    m_selection = ComposerSelection::caret(cut);
}

} // namespace velmora
