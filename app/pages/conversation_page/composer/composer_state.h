#pragma once

// The composer of one open room: the message being written (ComposerController), its pending
// quote, panels and voice mode, what the bar shows, and the routines that put content into
// it and send it. The conversation page owns it; the QML bar lays it out.

#include "data/chat_models.h"
#include "kestrio_ui/choice_value.h"
#include "pages/conversation_page/composer/composer_model.h"
#include "ui/page_state.h"

#include <QByteArray>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class ComposerSink;

// What the native clipboard holds besides text.
struct ClipboardItems {
    QStringList files;
    std::optional<QByteArray> png;
};

// The more panel's cells for a room (ids: photos, screenshot, file, voiceCall, videoCall,
// redPacket), in order.
QStringList composerMoreItems(bool self, bool business, bool wide);
// The ids of the people a text mentions in a group: 0 for everyone (managers only), members
// other than `me` by "@nickname" or "@name"; ascending, at most 20.
QList<std::int64_t> mentionIdsIn(const QString &text, const GroupDetails &group, qint64 me, bool zh);

class ComposerState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation page")
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY valueChanged)
    Q_PROPERTY(int longest READ longest NOTIFY valueChanged)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY valueChanged)
    Q_PROPERTY(bool counterVisible READ counterVisible NOTIFY valueChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY valueChanged)
    Q_PROPERTY(bool canSendTextFile READ canSendTextFile NOTIFY valueChanged)
    Q_PROPERTY(bool textFileBusy READ textFileBusy NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY valueChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY valueChanged)
    Q_PROPERTY(Panel panel READ panel NOTIFY stateChanged)
    Q_PROPERTY(bool voiceMode READ voiceMode NOTIFY stateChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY stateChanged)
    Q_PROPERTY(bool business READ business NOTIFY stateChanged)
    Q_PROPERTY(bool selfRoom READ selfRoom NOTIFY stateChanged)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY stateChanged)
    Q_PROPERTY(QString quoteText READ quoteText NOTIFY stateChanged)
    Q_PROPERTY(QList<velmora::ChoiceValue> moreItems READ moreItems NOTIFY stateChanged)

public:
    enum class Panel { None, Emoji, More };
    Q_ENUM(Panel)

    static constexpr int kMaxItems = 20;
    static constexpr int kMaxPicked = 9;
    static constexpr int kCounterFrom = 4000;

    ComposerState(ProviderContainer &container, QObject *parent = nullptr);
    ~ComposerState() override;

    ComposerController &model() { return m_model; }
    const ComposerController &model() const { return m_model; }

    // What the page knows of the room and the user.
    void setRoom(qint64 roomId, const QString &kind);
    void setMe(qint64 userId) { m_me = userId; }
    qint64 roomId() const { return m_roomId; }

    QString text() const { return m_model.text(); }
    bool hasText() const { return m_measure.hasText; }
    int longest() const { return m_measure.longest; }
    bool overLimit() const { return m_measure.overLimit; }
    bool counterVisible() const { return m_measure.longest >= kCounterFrom; }
    QString counterText() const;
    bool canSendTextFile() const;
    bool textFileBusy() const { return isBusy(QStringLiteral("textFile")); }
    bool canSend() const { return m_measure.hasText && !m_measure.overLimit; }
    int itemCount() const { return m_model.itemCount(); }
    Panel panel() const { return m_panel; }
    bool voiceMode() const { return m_voiceMode && !business(); }
    void setVoiceMode(bool on);
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    bool business() const { return m_roomKind == QLatin1String("business"); }
    bool selfRoom() const { return m_roomKind == QLatin1String("self"); }
    bool hasQuote() const { return m_quote.has_value(); }
    QString quoteText() const;
    const std::optional<Quote> &quote() const { return m_quote; }
    void setQuote(std::optional<Quote> quote);
    ChoiceList moreItems() const;

    // The field's content after the user changed it.
    void fieldEdited(QString text, ComposerSelection selection);
    // Sets restored content (a draft) with the caret at its end.
    void setContent(const QString &text);

    // ---- routines of the bar, the panels and the page
    Q_INVOKABLE void send();
    Q_INVOKABLE void sendTextFile();
    Q_INVOKABLE void pick(const QString &kind);
    Q_INVOKABLE void paste();
    Q_INVOKABLE void insertEmoji(const QString &emoji);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void insertMention(const QString &name);
    Q_INVOKABLE void insertAt(int offset, const QString &text);
    Q_INVOKABLE void inserted(const QString &mimeType, const QByteArray &bytes);
    Q_INVOKABLE void togglePanel(velmora::ComposerState::Panel panel);
    Q_INVOKABLE void toggleVoiceMode();
    Q_INVOKABLE void clearQuote() { setQuote(std::nullopt); }
    Q_INVOKABLE void runMoreItem(const QString &id);
    // The long press on send: the scheduled messages page with the composer's text (not in
    // business rooms). A schedule made of that text clears the composer if it still holds it.
    Q_INVOKABLE void openSchedule();
    Q_INVOKABLE void scheduledText(const QString &text);
    void takeScreenshot(const QByteArray &png);
    void showToast(const QString &text) { toast(text); }
    void addItems(std::vector<ComposerItem> items);

    QCoro::Task<> sendTask();
    QCoro::Task<> sendTextFileTask();
    QCoro::Task<> sendVoiceTask(QString path, int seconds);
    QCoro::Task<> pickTask(QString kind);
    QCoro::Task<> pasteTask();
    QCoro::Task<QList<std::int64_t>> mentionIds(QString text);

    using ClipboardReader = std::function<QCoro::Task<std::optional<ClipboardItems>>()>;
    // The window channel's "clipboard" unless a test reads its own.
    void setClipboardReader(ClipboardReader reader) { m_readClipboard = std::move(reader); }
    using TextClipboard = std::function<QString()>;
    void setTextClipboard(TextClipboard read) { m_readText = std::move(read); }
    static QCoro::Task<std::optional<ClipboardItems>> readClipboardItems();

signals:
    // The content changed other than by typing: the field shows it anew.
    void valueChanged();
    void contentReplaced();
    void stateChanged();
    // The text (markers included) and the caret, for the draft and the mention check.
    void edited(const QString &text, int cursor);
    void focusField();
    void unfocusField();
    void showNewest();
    void callRequested(bool video);
    void screenshotRequested();
    void redPacketRequested();
    void recordStarted();

private:
    struct Saved {
        QString text;
        ComposerSelection selection;
        std::map<char16_t, ComposerItem> items;
        std::optional<Quote> quote;
    };
    Saved saveAndClear(bool dropQuote);
    void restoreComposer(const Saved &saved);
    void replaced();
    void measureNow();
    void playSentSound();
    QCoro::Task<> sendTextTask(std::shared_ptr<ComposerSink> sink, QString text);
    // What a send needs of the room, copied when it starts.
    struct MentionScope {
        qint64 roomId = 0;
        bool group = false;
        qint64 me = 0;
        bool zh = true;
    };
    MentionScope mentionScope() const;
    static QCoro::Task<QList<std::int64_t>> mentionIdsFor(ProviderContainer &providers, MentionScope scope,
                                                          QString text);
    void toast(const QString &text);
    bool zh() const;

    ComposerController m_model;
    ComposerMeasure m_measure;
    qint64 m_roomId = 0;
    QString m_roomKind;
    qint64 m_me = 0;
    std::optional<Quote> m_quote;
    Panel m_panel = Panel::None;
    bool m_voiceMode = false;
    bool m_wide = true;
    ClipboardReader m_readClipboard;
    TextClipboard m_readText;
};

} // namespace velmora
