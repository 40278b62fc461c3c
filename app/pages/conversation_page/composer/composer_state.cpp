/*
 * Holds the state of the message composer and turns user actions into model edits, signals and
 * sends. Edits change the model, are measured again and announced; those not typed in the field
 * also emit contentReplaced. Sending a message copies what it needs, empties the composer at once,
 * looks up mentions and hands the result to the sink, and a failure before the message is stored
 * puts the content back. The page can go away during any wait, so the coroutines check a QPointer
 * before they use the composer again.
 */
#include "pages/conversation_page/composer/composer_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/api/api_error_text.h"
#include "core/format/format.h"
#include "data/attachment_rules.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/composer/composer_sources.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "realtime/composed_part.h"
#include "state/group_details.h"
#include "state/settings/settings_controller.h"
#include "ui/common.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <set>

namespace velmora {

namespace {
// With the clock at 1234567 ms, "IMG_" and "png" give "IMG_1234567.png".
QString timedName(const QString &prefix, const QString &extension)
{
    return prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('.') + extension;
}
} // namespace

// The order here is the order of the menu, and the ids have to match those in moreItems() and
// runMoreItem(). A business room in a narrow window gets photos, screenshot, file and redPacket.
QStringList composerMoreItems(bool self, bool business, bool wide)
{
    QStringList items{QStringLiteral("photos")};
    if (!wide)
        items.append(QStringLiteral("screenshot"));
    items.append(QStringLiteral("file"));
    if (!self && !business)
        items << QStringLiteral("voiceCall") << QStringLiteral("videoCall");
    if (!self)
        items.append(QStringLiteral("redPacket"));
    return items;
}

QList<std::int64_t> mentionIdsIn(const QString &text, const GroupDetails &group, qint64 me, bool zh)
{
    // The set lists a member once even when both nickname and name occur, and sorts the ids in
    // ascending order.
    std::set<qint64> ids;
    const QString everyone = zh ? QStringLiteral("@所有人") : QStringLiteral("@All");
    // The id 0 stands for everyone and is added only for a user who can manage the group.
    if (group.canManage() && text.contains(everyone))
        ids.insert(0);
    // Without the empty check a member with no nickname would be searched as a bare "@" and match
    // any mention.
    const auto mentions = [&](const QString &name) { return !name.isEmpty() && text.contains(QLatin1Char('@') + name); };
    for (const GroupMember &member : group.members)
        if (member.id != me && (mentions(member.nickname) || mentions(member.name)))
            ids.insert(member.id);
    QList<std::int64_t> out;
    for (const qint64 id : ids) {
        // At most 20 ids go out, the smallest first, so with positive member ids the 0 for
        // everyone is never the one cut off.
        if (out.size() == 20)
            break;
        out.append(id);
    }
    return out;
}

ComposerState::ComposerState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    // Starts with a real caret at 0 instead of the default selection of -1, which counts as none.
    m_model.setValue(QString(), ComposerSelection::caret(0));
    // Both clipboard readers are held as functions, so they can be replaced without touching
    // pasteTask().
    m_readClipboard = [] { return readClipboardItems(); };
    m_readText = [] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    };
    // A change of the busy state is passed on as stateChanged, so a view needs to listen to that
    // signal alone.
    connect(this, &PageState::busyChanged, this, &ComposerState::stateChanged);
}

ComposerState::~ComposerState() = default;

bool ComposerState::zh() const
{
    return appShowsChinese();
}

void ComposerState::toast(const QString &text)
{
    // Without a mounted view or its prompts the text is dropped, so callers need not check first.
    const ViewContext context = ViewContext::of(*this);
    if (context.mounted() && context.prompts())
        context.prompts()->toast(text);
}

void ComposerState::setRoom(qint64 roomId, const QString &kind)
{
    // Setting the same room again raises no signal. The text, the items and the quote are not
    // touched by a change of room.
    if (roomId == m_roomId && kind == m_roomKind)
        return;
    m_roomId = roomId;
    m_roomKind = kind;
    emit stateChanged();
}

void ComposerState::setVoiceMode(bool on)
{
    if (on == m_voiceMode)
        return;
    m_voiceMode = on;
    emit stateChanged();
}

void ComposerState::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    emit stateChanged();
}

void ComposerState::setQuote(std::optional<Quote> quote)
{
    if (quote == m_quote)
        return;
    m_quote = std::move(quote);
    emit stateChanged();
    emit valueChanged(); // what may be sent follows the quote too
}

QString ComposerState::quoteText() const
{
    if (!m_quote)
        return {};
    // Only a text message is quoted by its words: "Ann: hi" for a text, "Ann: [Message]" for
    // another kind.
    const QString what = m_quote->messageKind == QLatin1String("text") ? m_quote->text : localizedPick("[消息]", "[Message]");
    return m_quote->senderName + (zh() ? QStringLiteral("：") : QStringLiteral(": ")) + what;
}

QString ComposerState::counterText() const
{
    // Shows the longest text run, not the sum of all runs. The 5000 is written out here and has to
    // change together with kMaxTextRunes.
    return QString::number(m_measure.longest) + QStringLiteral("/5000") +
           localizedPick(" 字符", " characters");
}

bool ComposerState::canSendTextFile() const
{
    // Without items the text is a single run, so overLimit then speaks of the whole trimmed text.
    // sendTextFileTask() tests the same conditions again on the current model.
    return m_measure.overLimit && m_model.itemCount() == 0 && !m_quote;
}

ChoiceList ComposerState::moreItems() const
{
    struct Cell {
        const char *id;
        const char *icon;
        const char *zh;
        const char *en;
    };
    static const Cell cells[] = {
        {"photos", "🖼", "相册", "Photos"},
        {"screenshot", "✂", "截图（Alt+A）", "Screenshot (Alt+A)"},
        {"file", "📁", "文件", "File"},
        {"voiceCall", "📞", "语音通话", "Voice call"},
        {"videoCall", "📹", "视频通话", "Video call"},
        {"redPacket", "🧧", "红包", "Red packet"},
    };
    ChoiceList out;
    // The outer loop runs over the ids, so composerMoreItems() sets the order and the table only
    // supplies icon and label. An id without a table row is left out.
    for (const QString &id : composerMoreItems(selfRoom(), business(), m_wide))
        for (const Cell &cell : cells)
            if (id == QLatin1String(cell.id)) {
                ChoiceValue choice;
                choice.value = id;
                choice.icon = QString::fromUtf8(cell.icon);
                choice.label = localizedPick(cell.zh, cell.en);
                out.append(std::move(choice));
            }
    return out;
}

// ---- content ------------------------------------------------------------------------------

void ComposerState::measureNow()
{
    // The result is kept so that counterText() and canSendTextFile() need not walk the text; a
    // changed text has to come through here before valueChanged.
    m_measure = m_model.measure();
}

void ComposerState::fieldEdited(QString text, ComposerSelection selection)
{
    // Compared before the text is moved into the model. A mere caret move is stored but raises no
    // signal.
    const bool changed = text != m_model.text();
    m_model.setValue(std::move(text), selection);
    if (!changed)
        return;
    measureNow();
    emit valueChanged();
    emit edited(m_model.text(), selection.extent);
}

void ComposerState::replaced()
{
    // Common end of edits that did not come from typing. Measuring comes first, so listeners to
    // valueChanged read fresh numbers.
    measureNow();
    emit valueChanged();
    emit contentReplaced();
    emit edited(m_model.text(), m_model.selection().extent);
}

void ComposerState::setContent(const QString &text)
{
    // Puts the caret at the end. Unlike replaced(), this does not emit edited.
    m_model.setValue(text, ComposerSelection::caret(static_cast<int>(text.size())));
    measureNow();
    emit valueChanged();
    emit contentReplaced();
}

ComposerState::Saved ComposerState::saveAndClear(bool dropQuote)
{
    // Everything is copied before the model is cleared. With dropQuote false the quote stays on
    // the composer and the copy carries none, so the message goes out without it.
    Saved saved{m_model.text(), m_model.selection(), m_model.items(), dropQuote ? m_quote : std::nullopt};
    m_model.clear();
    if (dropQuote)
        setQuote(std::nullopt);
    replaced();
    return saved;
}

void ComposerState::restoreComposer(const Saved &saved)
{
    // Only while the user has not begun a new message.
    if (!mounted() || !m_model.text().isEmpty())
        return;
    // The items go in before the text, so the markers in it are chips by the time replaced()
    // measures and announces it.
    m_model.addItems(saved.items);
    m_model.setValue(saved.text, saved.selection);
    // Without a saved quote, the one now on the composer is kept.
    if (saved.quote)
        setQuote(saved.quote);
    replaced();
}

void ComposerState::playSentSound()
{
    // A sound never stands in the way of a send.
    try {
        // Stays silent when sound is off in the settings and during a call in any phase but idle.
        if (!read(settingsProvider).sound || read(callStateProvider).phase != CallPhase::idle)
            return;
        if (const auto play = read(sentSoundProvider))
            play();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Sound unavailable: ") + QString::fromUtf8(error.what());
    }
}

// ---- sending ------------------------------------------------------------------------------

void ComposerState::send()
{
    // The coroutine runs on after its handle is dropped; it reports its failures itself, since
    // nobody awaits it.
    auto task = sendTask();
    Q_UNUSED(task);
}

QCoro::Task<> ComposerState::sendTask()
{
    const std::shared_ptr<ComposerSink> sink = read(composerSinkProvider);
    std::vector<ComposerPart> parts = m_model.parts();
    // Blank text gives no parts, so nothing is sent and the composer keeps what it holds.
    if (!sink || parts.empty())
        co_return;
    bool anyText = false;
    for (const ComposerPart &part : parts)
        if (!part.isItem()) {
            anyText = true;
            // Checked before anything is cleared, so a run that is too long stays in the field.
            // Exactly 5000 code points still pass.
            if (runeCount(part.text) > ComposerController::kMaxTextRunes)
                co_return;
        }
    // A lone text takes the plain text path. A lone attachment leaves anyText false and goes on
    // below.
    if (parts.size() == 1 && anyText) {
        co_await sendTextTask(sink, parts.front().text);
        co_return;
    }
    // The send outlives the page: everything it reads after a wait is its own copy.
    QPointer<ComposerState> self(this);
    ProviderContainer &providers = container();
    const MentionScope scope = mentionScope();
    // The quote goes along only when the message has text; attachments alone leave it on the
    // composer for the next message.
    const Saved saved = saveAndClear(anyText);
    const ViewContext context = ViewContext::of(*this);
    const auto restore = [self, saved] {
        if (self)
            self->restoreComposer(saved);
    };
    // Once stored, the message is in the list: putting it back would send it twice.
    auto queued = std::make_shared<bool>(false);
    try {
        std::vector<ComposedPart> composed;
        for (const ComposerPart &part : parts) {
            if (!part.isItem()) {
                // Mentions are looked up for each text part on its own, so every part carries just
                // the ids named in it.
                QList<std::int64_t> mentions = co_await mentionIdsFor(providers, scope, part.text);
                composed.emplace_back(ComposedText{part.text, std::move(mentions)});
            } else {
                // A file picked by path is read only now. If that fails, the exception leaves the
                // loop before sendParts(), so no part of the message goes out.
                composed.emplace_back(ComposedFile{part.item->name, part.item->readBytes(), part.item->kind});
            }
        }
        // Captures the guarded pointer and the shared flag, not the page itself, because it may
        // run after the page is gone. The flag is set before the check for that reason.
        std::function<void()> onQueued = [self, queued] {
            *queued = true;
            if (!self)
                return;
            self->playSentSound();
            emit self->showNewest();
        };
        co_await sink->sendParts(scope.roomId, std::move(composed), saved.quote, std::move(onQueued));
    } catch (const AttachmentRejected &rejected) {
        restore();
        if (self)
            self->toast(attachmentRejectedText(self->zh(), rejected));
    } catch (const ComposerFileError &) {
        restore();
        if (self)
            self->toast(attachmentRejectedText(self->zh(), AttachmentRejected(QStringLiteral("unreadable"))));
    } catch (...) {
        // Whatever else went wrong, a message that was not stored is put back rather than lost.
        const std::exception_ptr error = std::current_exception();
        // Once onQueued has run, the message is in the list and only the error is shown.
        if (!*queued)
            restore();
        if (self && context.mounted())
            showErrorToast(context, error);
    }
}

QCoro::Task<> ComposerState::sendTextTask(std::shared_ptr<ComposerSink> sink, QString text)
{
    QPointer<ComposerState> self(this);
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer &providers = container();
    const MentionScope scope = mentionScope();
    const Saved saved = saveAndClear(true);
    // The sound plays before the send here, while sendTask() waits until the message is stored.
    playSentSound();
    auto queued = std::make_shared<bool>(false);
    try {
        QList<std::int64_t> mentions = co_await mentionIdsFor(providers, scope, text);
        std::function<void()> onQueued = [queued] { *queued = true; };
        // The quote comes from the saved copy, because the composer's own was already dropped by
        // saveAndClear().
        co_await sink->sendText(scope.roomId, text, std::move(mentions), saved.quote, std::move(onQueued));
    } catch (const AttachmentRejected &rejected) {
        if (self) {
            self->restoreComposer(saved);
            self->toast(attachmentRejectedText(self->zh(), rejected));
        }
        co_return;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            // A stored message keeps its failure on its entry; putting it back too would
            // send it twice.
            if (!*queued)
                self->restoreComposer(saved);
            if (context.mounted())
                showErrorToast(context, error);
        }
        co_return;
    }
    // Reached only on success, as both handlers above return early.
    if (self)
        emit self->showNewest();
}

ComposerState::MentionScope ComposerState::mentionScope() const
{
    // A snapshot taken before the first wait, so a later change of room or language cannot alter a
    // message already on its way.
    return MentionScope{m_roomId, m_roomKind == QLatin1String("group"), m_me, zh()};
}

QCoro::Task<QList<std::int64_t>> ComposerState::mentionIds(QString text)
{
    return mentionIdsFor(container(), mentionScope(), std::move(text));
}

// Static: the container outlives every page, so a lookup never touches the composer.
QCoro::Task<QList<std::int64_t>> ComposerState::mentionIdsFor(ProviderContainer &providers, MentionScope scope,
                                                             QString text)
{
    // Text without "@" and rooms that are not groups skip the lookup of the group.
    if (!scope.group || !text.contains(QLatin1Char('@')))
        co_return QList<std::int64_t>();
    GroupDetails group;
    try {
        group = co_await providers.future(groupProvider(scope.roomId));
    } catch (...) {
        // A failed lookup costs the mentions, not the message, which is still sent.
        co_return QList<std::int64_t>();
    }
    co_return mentionIdsIn(text, group, scope.me, scope.zh);
}

void ComposerState::sendTextFile()
{
    auto task = sendTextFileTask();
    Q_UNUSED(task);
}

QCoro::Task<> ComposerState::sendTextFileTask()
{
    const std::shared_ptr<ComposerSink> sink = read(composerSinkProvider);
    // The live text is counted, so at 5000 code points this returns and at 5001 it goes on.
    if (!sink || m_model.itemCount() != 0 || m_quote ||
        runeCount(m_model.text().trimmed()) <= ComposerController::kMaxTextRunes)
        co_return;
    QPointer<ComposerState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // Kept to compare with the field later. The composer is not emptied before the message is
    // stored, so a failure has nothing to put back.
    const QString sent = m_model.text();
    const qint64 room = m_roomId;
    BusyAction action = [self, sink, sent, room]() -> QCoro::Task<> {
        std::vector<ComposedPart> parts;
        // The file holds the text exactly as typed, in UTF-8, with its outer spaces.
        parts.emplace_back(ComposedFile{timedName(QStringLiteral("message-"), QStringLiteral("txt")), sent.toUtf8(),
                                        QStringLiteral("file")});
        std::function<void()> onQueued = [self, sent] {
            if (!self)
                return;
            // The user can go on typing during the wait; the field is cleared only if it still
            // holds what was sent.
            if (self->m_model.text() == sent) {
                self->m_model.clear();
                self->replaced();
            }
            self->playSentSound();
            emit self->showNewest();
        };
        co_await sink->sendParts(room, std::move(parts), std::nullopt, std::move(onQueued));
    };
    BusyErrorHandler onError = [self, context](std::exception_ptr error) {
        // The exception arrives as a pointer and is thrown again to sort it by type: a rejected
        // attachment gets its own text, the rest the general error toast.
        try {
            std::rethrow_exception(error);
        } catch (const AttachmentRejected &rejected) {
            if (self)
                self->toast(attachmentRejectedText(self->zh(), rejected));
        } catch (...) {
            if (context.mounted())
                showErrorToast(context, error);
        }
    };
    co_await runBusy(std::move(action), QStringLiteral("textFile"), std::move(onError));
}

QCoro::Task<> ComposerState::sendVoiceTask(QString path, int seconds)
{
    const std::shared_ptr<ComposerSink> sink = read(composerSinkProvider);
    // A recording that is not handed over is not left behind.
    const auto discard = [path] { QFile::remove(path); };
    if (!sink) {
        discard();
        co_return;
    }
    QPointer<ComposerState> self(this);
    const ViewContext context = ViewContext::of(*this);
    emit showNewest();
    playSentSound();
    try {
        // After a successful call the file is left alone, since the sink was given its path; only
        // the failure branches remove it.
        co_await sink->sendVoice(m_roomId, path, seconds);
    } catch (const AttachmentRejected &) {
        // Comes before the check of self, so the recording is removed even when the page is gone.
        discard();
        if (self)
            self->toast(localizedPick("语音格式或长度不正确，请重新录制", "This recording can't be sent. Record it again."));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        discard();
        if (self && context.mounted())
            showErrorToast(context, error);
    }
}

void ComposerState::pick(const QString &kind)
{
    auto task = pickTask(kind);
    Q_UNUSED(task);
}

QCoro::Task<> ComposerState::pickTask(QString kind)
{
    // An open panel is closed before the file dialog is shown, even if there turns out to be no
    // sink.
    if (m_panel != Panel::None) {
        m_panel = Panel::None;
        emit stateChanged();
    }
    const std::shared_ptr<ComposerSink> sink = read(composerSinkProvider);
    const ViewContext context = ViewContext::of(*this);
    if (!sink || !context.prompts())
        co_return;
    QPointer<ComposerState> self(this);
    const bool image = kind == QLatin1String("image");
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::OpenMany;
    request.title = image ? localizedPick("选择图片", "Choose pictures") : localizedPick("选择文件", "Choose files");
    if (image)
        request.nameFilters = {localizedPick("图片", "Pictures") +
                               QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.webp *.bmp)")};
    const QStringList chosen = co_await context.prompts()->chooseFiles(std::move(request));
    // The dialog can stay open for long, so the page is checked before its members are read again.
    if (!self || !self->mounted())
        co_return;
    bool first = true;
    // Takes at most kMaxPicked files from the front; a shorter list is taken whole. Picked files
    // are sent directly, one message each, and do not become chips in the composer.
    for (const QString &path : chosen.mid(0, kMaxPicked)) {
        const QFileInfo info(path);
        const qint64 room = m_roomId;
        // The try block sits inside the loop, so a file that is refused gets its toast and the
        // next one is still sent.
        try {
            // The picker reports no size; the file's own is read, so a real file is never
            // refused as empty.
            validateAttachment(info.fileName(), info.size(), QStringLiteral("file"));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw AttachmentRejected(QStringLiteral("unreadable"));
            const QByteArray bytes = file.readAll();
            // Looks at the bytes really read, which can be none even though the reported size
            // passed the check above.
            if (bytes.isEmpty())
                throw AttachmentRejected(QStringLiteral("empty"));
            emit showNewest();
            // One sound for the whole batch, played with the first file that could be read.
            if (first) {
                first = false;
                playSentSound();
            }
            co_await sink->sendAttachment(room, bytes, kind, info.fileName());
        } catch (const AttachmentRejected &rejected) {
            if (self && self->mounted())
                self->toast(attachmentRejectedText(self->zh(), rejected));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (self && self->mounted())
                self->toast(apiErrorText(context.localizations(), error));
        }
        // Every send is a wait, so the next round may use members only after this check. The
        // remaining files are not sent when the page is gone.
        if (!self || !self->mounted())
            co_return;
    }
}

// ---- input --------------------------------------------------------------------------------

void ComposerState::addItems(std::vector<ComposerItem> items)
{
    if (items.empty())
        return;
    // Only items still in the text count, so deleting a chip frees a place. With 18 in use and 5
    // added, free is 2: the toast appears and the first two go in.
    const int free = kMaxItems - m_model.itemCount();
    if (static_cast<int>(items.size()) > free)
        toast(localizedPick("一条消息最多放 20 个图片或文件", "A message holds up to 20 pictures or files"));
    if (free <= 0)
        return;
    setVoiceMode(false);
    // free is above zero here, so the cast to an unsigned type keeps its value, and resize() can
    // only shorten the list.
    items.resize(std::min<std::size_t>(items.size(), static_cast<std::size_t>(free)));
    m_model.insertItems(items);
    replaced();
    emit focusField();
}

void ComposerState::paste()
{
    auto task = pasteTask();
    Q_UNUSED(task);
}

QCoro::Task<std::optional<ClipboardItems>> ComposerState::readClipboardItems()
{
    // An empty answer from this method means that the clipboard has neither files nor a picture to
    // offer, and pasteTask() then falls back to plain text.
    QVariant answer;
    try {
        answer = co_await WindowChannel().clipboard();
    } catch (const MissingPluginException &) {
        // A platform without the window channel counts as having nothing to offer, so pasting text
        // still works there.
        co_return std::nullopt;
    } catch (const PlatformException &error) {
        qDebug().noquote() << QStringLiteral("Clipboard: ") + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
    const QVariantMap map = answer.toMap();
    if (map.isEmpty())
        co_return std::nullopt;
    ClipboardItems items;
    // The answer is untyped, so entries that are not strings or are empty are skipped.
    for (const QVariant &file : map.value(QStringLiteral("files")).toList())
        if (file.typeId() == QMetaType::QString && !file.toString().isEmpty())
            items.files.append(file.toString());
    const QVariant png = map.value(QStringLiteral("png"));
    if (png.typeId() == QMetaType::QByteArray)
        items.png = png.toByteArray();
    if (items.files.isEmpty() && !items.png)
        co_return std::nullopt;
    co_return items;
}

QCoro::Task<> ComposerState::pasteTask()
{
    QPointer<ComposerState> self(this);
    // A copy of its own, because the function has to outlive the wait even if the page is
    // destroyed meanwhile.
    ClipboardReader reader = m_readClipboard;
    const std::optional<ClipboardItems> clip = co_await reader();
    if (!self || !self->mounted())
        co_return;
    if (!clip) {
        // Stray private-use and object characters would pose as chips.
        QString text = m_readText();
        text.remove(QChar::ObjectReplacementCharacter);
        // Replacing with an empty text would delete the user's selection, so an empty clipboard
        // changes nothing.
        if (!text.isEmpty()) {
            m_model.replaceSelection(text);
            replaced();
        }
        co_return;
    }
    std::vector<ComposerItem> items;
    // The picture comes before the files, and this order is also that of the chips.
    if (clip->png)
        items.push_back(ComposerItem::fromImageBytes(*clip->png, timedName(QStringLiteral("IMG_"), QStringLiteral("png"))));
    for (const QString &path : clip->files) {
        const QFileInfo info(path);
        // Leaves out folders and paths that no longer exist.
        if (!info.isFile())
            continue;
        ComposerItem item = ComposerItem::fromPath(info.absoluteFilePath(), info.size());
        if (item.kind == QLatin1String("file")) {
            try {
                validateAttachment(item.name, item.size, QStringLiteral("file"));
            } catch (const AttachmentRejected &rejected) {
                toast(attachmentRejectedText(zh(), rejected));
                // One refused file does not hold back the others.
                continue;
            }
        }
        items.push_back(std::move(item));
    }
    addItems(std::move(items));
}

void ComposerState::inserted(const QString &mimeType, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The part after the last slash becomes the extension: "image/png" gives "png" and
    // "image/jpeg" becomes "jpg". Without a slash lastIndexOf() gives -1, so the whole string is
    // taken.
    QString extension = mimeType.mid(mimeType.lastIndexOf(QLatin1Char('/')) + 1);
    if (extension == QLatin1String("jpeg"))
        extension = QStringLiteral("jpg");
    addItems({ComposerItem::fromImageBytes(bytes, timedName(QStringLiteral("IMG_"), extension))});
}

void ComposerState::takeScreenshot(const QByteArray &png)
{
    // Goes through addItems() like a paste, so the limit on items and the switch out of voice mode
    // apply here too.
    addItems({ComposerItem::fromImageBytes(png, timedName(QStringLiteral("IMG_"), QStringLiteral("png")))});
}

void ComposerState::insertEmoji(const QString &emoji)
{
    // Takes the place of selected text, or goes at the end when there is no selection.
    m_model.replaceSelection(emoji);
    replaced();
}

void ComposerState::backspace()
{
    m_model.backspace();
    replaced();
}

void ComposerState::insertMention(const QString &name)
{
    setVoiceMode(false);
    const ComposerSelection selection = m_model.selection();
    // Uses the base of a selection and inserts there, so selected text is kept. "Ann" at offset 3
    // inserts "@Ann " and leaves the caret at 8.
    const int at = selection.valid() ? selection.base : static_cast<int>(m_model.text().size());
    insertAt(at, QLatin1Char('@') + name + QLatin1Char(' '));
}

void ComposerState::insertAt(int offset, const QString &text)
{
    m_model.insertAt(offset, text);
    replaced();
    emit focusField();
}

void ComposerState::togglePanel(Panel panel)
{
    // Choosing the open panel again closes it and gives the field its focus back.
    if (panel == m_panel) {
        m_panel = Panel::None;
        emit stateChanged();
        emit focusField();
        return;
    }
    m_panel = panel;
    // The member is set directly, not through setVoiceMode(), so panel and mode change under a
    // single stateChanged.
    if (panel == Panel::Emoji)
        m_voiceMode = false;
    emit stateChanged();
    if (panel != Panel::None)
        emit unfocusField();
}

void ComposerState::toggleVoiceMode()
{
    m_voiceMode = !m_voiceMode;
    // Voice mode and an open panel exclude each other when the mode is toggled, in both
    // directions.
    m_panel = Panel::None;
    emit stateChanged();
    if (m_voiceMode)
        emit unfocusField();
    else
        emit focusField();
}

void ComposerState::runMoreItem(const QString &id)
{
    // Photos and files return before the panel is closed below, because pickTask() closes it
    // itself.
    if (id == QLatin1String("photos"))
        return pick(QStringLiteral("image"));
    if (id == QLatin1String("file"))
        return pick(QStringLiteral("file"));
    if (id == QLatin1String("screenshot"))
        return emit screenshotRequested();
    m_panel = Panel::None;
    emit stateChanged();
    // Both calls share one signal, whose argument is true for video.
    if (id == QLatin1String("voiceCall") || id == QLatin1String("videoCall"))
        emit callRequested(id == QLatin1String("videoCall"));
    else if (id == QLatin1String("redPacket"))
        emit redPacketRequested();
}

void ComposerState::openSchedule()
{
    // Does nothing in a business room or when no page is registered under that name.
    if (business() || !hasNamedPage(QStringLiteral("scheduled-messages")))
        return;
    // The room id travels as a double, which holds whole numbers exactly up to 2^53.
    QVariantMap properties{{QStringLiteral("roomId"), double(m_roomId)},
                           {QStringLiteral("initialText"), text()},
                           {QStringLiteral("listener"), QVariant::fromValue(static_cast<QObject *>(this))}};
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("scheduled-messages"), std::move(properties));
}

void ComposerState::scheduledText(const QString &scheduled)
{
    // Text that differs from what was scheduled is kept.
    if (!scheduled.isEmpty() && text() == scheduled)
        m_model.clear();
}

} // namespace velmora
