#pragma once

// One community post with what its reader and its author can do: like, contact, share,
// report, tip; edit, refresh, pin, withdraw; and its threaded replies with the composer. The
// post and the replies load under two generations, so a like, a reply sent or removed, or the
// window leaving the foreground drops what a load in flight answers. Actions that change
// something run one at a time under the page's busy mark; a tip or a pin is one such action
// from the tap to the answer.

#include "core/json/json.h"
#include "data/application_command.h"
#include "data/community_models.h"
#include "kestrio_ui/overlays.h"
#include "pages/community/community_detail_rules.h"
#include "pages/community/community_post_source.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QColor>
#include <QList>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// One line of the replies: a thread's root, or one of its answers in the box below it.
struct ReplyLineRow {
    Json reply;
    bool root = true;
    bool firstAnswer = false;
    bool lastAnswer = false;
    qint64 key() const { return jsonInt(jsonField(reply, "id")); }
    bool operator==(const ReplyLineRow &o) const = default;
};

class CommunityReplyRowsModel : public KeyedRowsModel<ReplyLineRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles {
        ReplyIdRole = Qt::UserRole + 1,
        RootRole,
        FirstAnswerRole,
        LastAnswerRole,
        AuthorRole,
        AvatarRole,
        SeedRole,
        StyledTextRole,
        PendingRole,
        CanDeleteRole,
    };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The threads as lines, top to bottom.
    void setThreads(const std::vector<community::ReplyThread> &threads);
    // The colours of the styled line (names, muted parts, the body); every line is redrawn.
    Q_INVOKABLE void setColors(const QColor &name, const QColor &muted, const QColor &ink);
    // "author 回复 target：body（审核中）" with every service text escaped.
    QString styledText(const Json &reply) const;

private:
    QColor m_name = QColor(0x2f, 0x6f, 0xeb);
    QColor m_muted = QColor(0x88, 0x88, 0x88);
    QColor m_ink = QColor(0x22, 0x22, 0x22);
};

// The post as the page draws it.
struct DetailPostValue {
    Q_GADGET
    QML_VALUE_TYPE(detailPost)
    Q_PROPERTY(double postId MEMBER postId)
    Q_PROPERTY(double revision MEMBER revision)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool pinned MEMBER pinned)
    Q_PROPERTY(bool showsTitle MEMBER showsTitle)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QList<double> images MEMBER images)
    Q_PROPERTY(QString stateTag MEMBER stateTag)
    Q_PROPERTY(bool stateSuccess MEMBER stateSuccess)
    Q_PROPERTY(QString categoryTag MEMBER categoryTag)
    Q_PROPERTY(QString validityTag MEMBER validityTag)
    Q_PROPERTY(QString timeText MEMBER timeText)
    Q_PROPERTY(QString rewardLine MEMBER rewardLine)
    Q_PROPERTY(bool showTask MEMBER showTask)
    Q_PROPERTY(QString tipLine MEMBER tipLine)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(double authorSeed MEMBER authorSeed)
    Q_PROPERTY(bool application MEMBER application)
    Q_PROPERTY(bool authorTappable MEMBER authorTappable)
    Q_PROPERTY(QString placeText MEMBER placeText)
    Q_PROPERTY(bool canInteract MEMBER canInteract)
    Q_PROPERTY(bool liked MEMBER liked)
    Q_PROPERTY(QString likeBadge MEMBER likeBadge)
    Q_PROPERTY(bool showContact MEMBER showContact)
    Q_PROPERTY(QString contactText MEMBER contactText)
    Q_PROPERTY(bool showTip MEMBER showTip)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(bool published MEMBER published)
    Q_PROPERTY(QString reviewNote MEMBER reviewNote)
    Q_PROPERTY(QString cityNote MEMBER cityNote)
public:
    double postId = 0;
    double revision = 0;
    QString title;
    bool pinned = false;
    bool showsTitle = false;
    QString body;
    QList<double> images;
    QString stateTag;
    bool stateSuccess = false;
    QString categoryTag;
    QString validityTag;
    QString timeText;
    QString rewardLine;
    bool showTask = false;
    QString tipLine;
    QString author;
    QString avatar;
    double authorSeed = 0;
    bool application = false;
    bool authorTappable = false;
    QString placeText;
    bool canInteract = false;
    bool liked = false;
    QString likeBadge;
    bool showContact = false;
    QString contactText;
    bool showTip = false;
    bool mine = false;
    bool published = false;
    QString reviewNote;
    QString cityNote;
    bool operator==(const DetailPostValue &) const = default;
};

struct DetailInfoRowValue {
    Q_GADGET
    QML_VALUE_TYPE(detailInfoRow)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
public:
    QString icon;
    QString label;
    QString value;
    bool operator==(const DetailInfoRowValue &) const = default;
};

// The author's "Details" card.
struct DetailInfoValue {
    Q_GADGET
    QML_VALUE_TYPE(detailInfo)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString statusText MEMBER statusText)
    Q_PROPERTY(int statusTone MEMBER statusTone)
    Q_PROPERTY(QList<velmora::DetailInfoRowValue> rows MEMBER rows)
    Q_PROPERTY(bool canEdit MEMBER canEdit)
    Q_PROPERTY(bool canRefresh MEMBER canRefresh)
    Q_PROPERTY(bool refreshedToday MEMBER refreshedToday)
    Q_PROPERTY(QString refreshText MEMBER refreshText)
    Q_PROPERTY(bool canPin MEMBER canPin)
    Q_PROPERTY(QString pinText MEMBER pinText)
    Q_PROPERTY(bool canWithdraw MEMBER canWithdraw)
public:
    bool shown = false;
    QString statusText;
    int statusTone = 0; // PostTagTone
    QList<DetailInfoRowValue> rows;
    bool canEdit = false;
    bool canRefresh = false;
    bool refreshedToday = false;
    QString refreshText;
    bool canPin = false;
    QString pinText;
    bool canWithdraw = false;
    bool operator==(const DetailInfoValue &) const = default;
};

// One row of the pin sheet.
struct PinPackageValue {
    Q_GADGET
    QML_VALUE_TYPE(pinPackage)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString price MEMBER price)
public:
    int index = 0;
    QString title;
    QString price;
    bool operator==(const PinPackageValue &) const = default;
};

class CommunityDetailState : public velmora::PageState, public QQmlParserStatus, public CommunityPostSource {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus velmora::CommunityPostSource)
    QML_ELEMENT
    Q_PROPERTY(double postId READ postIdNumber WRITE setPostIdNumber NOTIFY configChanged)
    // Embedded in a pane: the back button asks the host to close it (closeRequested).
    Q_PROPERTY(bool closable READ closable WRITE setClosable NOTIFY configChanged)

    Q_PROPERTY(int view READ viewValue NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool showRetryBar READ showRetryBar NOTIFY changed)
    Q_PROPERTY(bool showShare READ showShare NOTIFY changed)
    Q_PROPERTY(bool showMenu READ showMenu NOTIFY changed)
    Q_PROPERTY(velmora::DetailPostValue post READ post NOTIFY changed)
    Q_PROPERTY(velmora::DetailInfoValue information READ information NOTIFY changed)
    Q_PROPERTY(QStringList tipPresets READ tipPresets NOTIFY changed)
    Q_PROPERTY(QList<velmora::PinPackageValue> pinPackages READ pinPackages NOTIFY changed)

    Q_PROPERTY(velmora::CommunityReplyRowsModel *replies READ replies CONSTANT)
    Q_PROPERTY(QString repliesHeader READ repliesHeader NOTIFY changed)
    Q_PROPERTY(bool showNoReplies READ showNoReplies NOTIFY changed)
    Q_PROPERTY(bool repliesLoading READ repliesLoading NOTIFY changed)
    Q_PROPERTY(bool showRepliesSpinner READ showRepliesSpinner NOTIFY changed)
    Q_PROPERTY(bool showMoreReplies READ showMoreReplies NOTIFY changed)
    Q_PROPERTY(bool showReloadReplies READ showReloadReplies NOTIFY changed)
    Q_PROPERTY(QString repliesErrorText READ repliesErrorText NOTIFY changed)
    Q_PROPERTY(bool showVerify READ showVerify NOTIFY changed)
    Q_PROPERTY(bool repliesLocked READ repliesLocked NOTIFY changed)
    Q_PROPERTY(QString replyTargetText READ replyTargetText NOTIFY changed)
    Q_PROPERTY(bool pendingReply READ pendingReply NOTIFY changed)
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY replyTextChanged)

public:
    enum View { Loading, Failed, Shown };
    Q_ENUM(View)

    explicit CommunityDetailState(QObject *parent = nullptr);
    explicit CommunityDetailState(ProviderContainer &container, QObject *parent = nullptr);
    ~CommunityDetailState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Tests that make the state in C++ start it as the page would.
    void start();

    qint64 postId() const { return m_postId; }
    double postIdNumber() const { return double(m_postId); }
    void setPostIdNumber(double id);
    bool closable() const { return m_closable; }
    void setClosable(bool on);

    View view() const;
    int viewValue() const { return int(view()); }
    bool loading() const { return m_loading; }
    QString failureText() const;
    bool showRetryBar() const { return m_post && m_loadError; }
    bool showShare() const;
    bool showMenu() const { return m_post && !m_post->mine(); }
    DetailPostValue post() const;
    DetailInfoValue information() const;
    QStringList tipPresets() const;
    QList<PinPackageValue> pinPackages() const;
    const std::optional<CommunityPost> &shown() const { return m_post; }
    std::exception_ptr loadError() const { return m_loadError; }

    CommunityReplyRowsModel *replies() { return &m_replyRows; }
    const std::vector<Json> &shownReplies() const { return m_replies; }
    QString repliesHeader() const;
    bool showNoReplies() const { return m_replies.empty() && !m_repliesLoading; }
    bool repliesLoading() const { return m_repliesLoading; }
    bool showRepliesSpinner() const { return m_repliesLoading && m_replies.empty(); }
    bool showMoreReplies() const { return m_repliesBefore != 0; }
    bool showReloadReplies() const { return bool(m_repliesError); }
    QString repliesErrorText() const;
    bool showVerify() const;
    bool repliesLocked() const { return busy() || m_pendingReply.has_value(); }
    QString replyTargetText() const;
    bool pendingReply() const { return m_pendingReply.has_value(); }
    const std::optional<Json> &pendingRequest() const { return m_pendingReply; }
    std::exception_ptr repliesError() const { return m_repliesError; }
    QString replyText() const { return m_replyText; }
    void setReplyText(const QString &text);
    const std::optional<Json> &replyTarget() const { return m_replyTarget; }
    std::optional<QString> tipKey() const { return m_tipKey; }
    std::optional<QString> pinKey() const { return m_pinKey; }
    std::optional<QString> consultKey() const;

    Q_INVOKABLE void load();
    QCoro::Task<> doLoad();
    Q_INVOKABLE void pullRefresh();
    Q_INVOKABLE void like();
    // The "like" answer, or none when nothing was sent or it failed.
    QCoro::Task<std::optional<Json>> doLike();
    Q_INVOKABLE void contact();
    QCoro::Task<> doContact();
    Q_INVOKABLE void share();
    QCoro::Task<> doShare();
    Q_INVOKABLE void report();
    QCoro::Task<> doReport();
    Q_INVOKABLE void withdraw();
    QCoro::Task<> doWithdraw();
    Q_INVOKABLE void refreshPost();
    QCoro::Task<> doRefreshPost();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void openTask();
    Q_INVOKABLE void openAuthor();
    Q_INVOKABLE void openPhotos(int index);
    Q_INVOKABLE void close() { emit closeRequested(); }

    Q_INVOKABLE void loadMoreReplies();
    Q_INVOKABLE void reloadReplies();
    QCoro::Task<> doLoadReplies(community::ReplyLoad mode);
    Q_INVOKABLE void sendReply();
    QCoro::Task<> doSendReply();
    Q_INVOKABLE void replyTo(double id);
    Q_INVOKABLE void clearReplyTarget();
    Q_INVOKABLE void removeReply(double id);
    QCoro::Task<> doRemoveReply(qint64 id);
    Q_INVOKABLE void verify();

    Q_INVOKABLE void tip();
    QCoro::Task<> doTip();
    Q_INVOKABLE void pin();
    QCoro::Task<> doPin();
    // The tip sheet's "OK": true when the typed amount is taken (else the toast, and the
    // sheet stays).
    Q_INVOKABLE bool takeTipAmount(const QString &text);

    std::optional<CommunityPost> shownPost(qint64 id) const override;
    QCoro::Task<std::optional<Json>> likePost(qint64 id) override;

Q_SIGNALS:
    void configChanged();
    void changed();
    void replyTextChanged();
    void closeRequested();
    // The reply field takes the focus (true) or gives it up.
    void replyFocusRequested(bool focus);
    // The view opens the sheet and finishes `result` with the amount text or a package index.
    void tipSheetRequested(velmora::QelOverlayResult *result);
    void pinSheetRequested(velmora::QelOverlayResult *result);

private:
    void followUser(std::optional<qint64> user);
    void foregroundChanged(bool foreground);
    void toastError(std::exception_ptr error);
    BusyErrorHandler errorHandler();
    void showReplies(std::vector<Json> replies);
    void setPost(CommunityPost post);
    // The flow of a payment after its sheet: proof, request (asked again after a refused
    // pay password, with the same key), then the answered post.
    QCoro::Task<bool> pay(QString amount, QString title, QString action, Json body, QString doneText);
    // The start data awaited; without a pay password the set page opens and false.
    QCoro::Task<bool> payReady();
    // With a pay password, the tip or pin sheet's answer; invalid when the flow ends here.
    QCoro::Task<QVariant> paymentChoice(bool tipSheet);
    QCoro::Task<> openRoute(QString location);
    void toast(const QString &text);

    bool m_started = false;
    qint64 m_postId = 0;
    bool m_closable = false;
    std::optional<qint64> m_userId;
    bool m_userKnown = false;

    std::optional<CommunityPost> m_post;
    std::exception_ptr m_loadError;
    bool m_loading = false;
    bool m_foreground = true;
    // A page without a post whose load the window's leaving voided loads on return.
    bool m_resumeLoad = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_pinFor; // days, minor
    std::optional<QString> m_pinKey;
    std::optional<QString> m_tipAmount;
    std::optional<QString> m_tipKey;
    std::optional<ApplicationCommand> m_consult;
    quint64 m_generation = 0;

    QString m_replyText;
    std::vector<Json> m_replies;
    CommunityReplyRowsModel m_replyRows;
    std::optional<Json> m_replyTarget;
    std::optional<Json> m_pendingReply;
    std::int64_t m_repliesBefore = 0;
    quint64 m_repliesGeneration = 0;
    bool m_repliesLoading = false;
    std::exception_ptr m_repliesError;
};

} // namespace velmora
