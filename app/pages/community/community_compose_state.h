/*
 * Holds the form behind the compose page and exposes it to QML as properties, with actions that
 * QML calls. The page sets the post id and service id first, and component completion then starts
 * the state. The loaded start data, the post id, the service ids and the reward flag together
 * decide which controls the page shows. A kept submission body locks the form even when no request
 * is running. Three change signals split the work: one for the page's configuration, one for typed
 * text and one for the rest.
 */
#pragma once

// Writing a new community post or editing one of the user's own, for the user or for an
// application they manage: its own copy of the start data, one form of text, photos and
// publication settings, and one "publish" body kept and sent again unchanged until the
// service has confirmed or refused it. Nothing of the form is stored.

#include "core/json/json.h"
#include "data/community_models.h"
#include "kestrio_ui/choice_value.h"
#include "pages/community/community_feed_state.h"
#include "ui/page_state.h"

#include <QByteArray>
#include <QList>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <vector>

namespace velmora {

// A forward declaration is enough for the signature of addPhotos, but code that builds or passes
// the vector needs the full type.
struct PickedFile;

// One tile of the photo grid: the bytes prepared on this page, or the edited post's photo.
struct ComposePhotoValue {
    Q_GADGET
    QML_VALUE_TYPE(composePhoto)
    Q_PROPERTY(double imageId MEMBER imageId)
    Q_PROPERTY(QByteArray bytes MEMBER bytes)
    Q_PROPERTY(bool local MEMBER local)
    Q_PROPERTY(double postId MEMBER postId)
    Q_PROPERTY(double revision MEMBER revision)
public:
    // Ids and revisions are doubles here because QML numbers are doubles; whole numbers stay exact
    // up to 2^53.
    double imageId = 0;
    QByteArray bytes;
    bool local = false;
    double postId = 0;
    double revision = 0;
    // Compares every field, the photo bytes included, so two tiles with the same id but different
    // bytes are not equal.
    bool operator==(const ComposePhotoValue &) const = default;
};

// PageState has to stay the first base, since moc expects the QObject side first. Q_INTERFACES is
// what lets the QML engine find the QQmlParserStatus side and call componentComplete; without it
// the page would load but never start.
class CommunityComposeState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The edited post's id; below 0 for a new post.
    Q_PROPERTY(double postId READ postIdNumber WRITE setPostIdNumber NOTIFY configChanged)
    Q_PROPERTY(QString serviceId READ routeServiceId WRITE setRouteServiceId NOTIFY configChanged)
    Q_PROPERTY(int view READ viewValue NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY changed)
    Q_PROPERTY(bool publishInBar READ publishInBar NOTIFY configChanged)
    Q_PROPERTY(QString publishLabel READ publishLabel NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool showKindSwitch READ showKindSwitch NOTIFY changed)
    Q_PROPERTY(bool showRewardBadge READ showRewardBadge NOTIFY changed)
    Q_PROPERTY(bool rewardMode READ rewardMode WRITE setRewardMode NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText WRITE setTitleText NOTIFY textChanged)
    Q_PROPERTY(QString bodyText READ bodyText WRITE setBodyText NOTIFY textChanged)
    Q_PROPERTY(bool showTitleField READ showTitleField NOTIFY changed)
    Q_PROPERTY(QString titleHint READ titleHint NOTIFY changed)
    Q_PROPERTY(int titleMax READ titleMax NOTIFY changed)
    Q_PROPERTY(QString bodyHint READ bodyHint NOTIFY changed)
    Q_PROPERTY(int bodyMax READ bodyMax NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY textChanged)
    Q_PROPERTY(bool counterAlert READ counterAlert NOTIFY textChanged)
    Q_PROPERTY(QString titleError READ titleErrorText NOTIFY changed)
    Q_PROPERTY(QString bodyError READ bodyErrorText NOTIFY changed)
    Q_PROPERTY(QList<velmora::ComposePhotoValue> photos READ photos NOTIFY changed)
    Q_PROPERTY(bool showAddTile READ showAddTile NOTIFY changed)
    Q_PROPERTY(QString addCountText READ addCountText NOTIFY changed)
    Q_PROPERTY(bool showUnconfirmed READ showUnconfirmed NOTIFY changed)
    Q_PROPERTY(QString categoryValue READ categoryValue NOTIFY changed)
    Q_PROPERTY(QString categoryGlyph READ categoryGlyph NOTIFY changed)
    Q_PROPERTY(bool showExpiry READ showExpiry NOTIFY changed)
    Q_PROPERTY(int expireDays READ expireDays WRITE setExpireDays NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> expiryOptions READ expiryOptions NOTIFY changed)
    Q_PROPERTY(QString districtCode READ districtCode WRITE setDistrictCode NOTIFY changed)
    Q_PROPERTY(QString areaText READ areaText NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> areaOptions READ areaOptions NOTIFY changed)
    Q_PROPERTY(QString visibility READ visibility WRITE setVisibility NOTIFY changed)
    Q_PROPERTY(QString visibilityText READ visibilityText NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> visibilityOptions READ visibilityOptions NOTIFY changed)
    Q_PROPERTY(bool showFriends READ showFriends NOTIFY changed)
    Q_PROPERTY(QString friendsText READ friendsText NOTIFY changed)
    Q_PROPERTY(bool showExpiryNote READ showExpiryNote NOTIFY changed)
    Q_PROPERTY(bool showTitle READ showTitle WRITE setShowTitle NOTIFY changed)
    Q_PROPERTY(bool located READ located NOTIFY changed)
    Q_PROPERTY(bool showReviewSwitch READ showReviewSwitch NOTIFY changed)
    Q_PROPERTY(bool voluntaryReview READ voluntaryReview WRITE setVoluntaryReview NOTIFY changed)
    Q_PROPERTY(bool reviewRequired READ reviewRequired NOTIFY changed)
public:
    // QML receives this as a plain int through the view property, from 0 for Loading to 4 for
    // Form, so reordering the entries changes the numbers that bindings compare.
    enum View { Loading, Failed, Closed, Verify, Form };
    Q_ENUM(View)

    explicit CommunityComposeState(QObject *parent = nullptr);
    // Takes the container explicitly for C++ callers. QML can create the type only through the
    // constructor whose arguments all have defaults.
    explicit CommunityComposeState(ProviderContainer &container, QObject *parent = nullptr);
    ~CommunityComposeState() override;

    // Nothing can be done this early, as the page's property values are not assigned yet. They are
    // in place by componentComplete, so start() sees the post id and service id.
    void classBegin() override {}
    void componentComplete() override { start(); }
    // Tests that make the state in C++ start it as the page would.
    void start();

    std::optional<std::int64_t> postId() const { return m_postId; }
    // QML gets -1 in place of an empty optional: post 42 reads as 42.0, a new post as -1.0. Zero
    // would read as an existing id.
    double postIdNumber() const { return m_postId ? double(*m_postId) : -1.0; }
    void setPostIdNumber(double id);
    QString routeServiceId() const { return m_routeServiceId; }
    void setRouteServiceId(const QString &id);

    View view() const;
    int viewValue() const { return int(view()); }
    QString failureText() const;
    QString errorText() const;
    QString pageTitle() const;
    bool canPublish() const;
    // Depends on the route's service id alone, which is why its property notifies with
    // configChanged and not with changed.
    bool publishInBar() const { return !m_routeServiceId.isEmpty(); }
    QString publishLabel() const;
    // A kept body locks the form after the request has ended too, because a repeat has to send the
    // same content. Only clearing m_pending while not busy unlocks it.
    bool locked() const { return busy() || m_pending.has_value(); }
    // Shares its first two conditions with showRewardBadge and differs in the last, so before the
    // start data arrives neither shows, and afterwards a new personal post shows exactly one of
    // them.
    bool showKindSwitch() const { return newPersonal() && boot() && boot()->allowInformation; }
    bool showRewardBadge() const { return newPersonal() && boot() && !boot()->allowInformation; }
    bool rewardMode() const { return m_rewardMode; }
    void setRewardMode(bool on);
    QString titleText() const { return m_title; }
    void setTitleText(const QString &text);
    QString bodyText() const { return m_body; }
    void setBodyText(const QString &text);
    // Reward mode forces the title field open without touching m_showTitle, so the user's own
    // choice is still there when the mode is switched off.
    bool showTitleField() const { return m_showTitle || m_rewardMode; }
    QString titleHint() const;
    int titleMax() const;
    QString bodyHint() const;
    int bodyMax() const;
    QString counterText() const;
    bool counterAlert() const;
    QString titleErrorText() const { return m_titleError; }
    QString bodyErrorText() const { return m_bodyError; }
    QList<ComposePhotoValue> photos() const;
    // Six photos is the limit: with five ids the tile is shown, with six it goes.
    bool showAddTile() const { return int(m_photoIds.size()) < 6; }
    QString addCountText() const;
    // Hidden while a repeat is running and shown again if the body is still kept afterwards;
    // locked() stays true throughout.
    bool showUnconfirmed() const { return m_pending && !busy(); }
    QString categoryValue() const;
    QString categoryGlyph() const;
    bool showExpiry() const { return !m_rewardMode; }
    int expireDays() const { return int(m_expireDays); }
    void setExpireDays(int days);
    QList<ChoiceValue> expiryOptions() const;
    QString districtCode() const { return m_districtCode; }
    void setDistrictCode(const QString &code);
    QString areaText() const;
    QList<ChoiceValue> areaOptions() const;
    QString visibility() const { return m_visibility; }
    void setVisibility(const QString &visibility);
    QString visibilityText() const;
    QList<ChoiceValue> visibilityOptions() const;
    bool showFriends() const;
    QString friendsText() const;
    // Reward mode is tested apart from the day count, so a count may stay set while hidden: 7 days
    // gives a note in normal mode and none in reward mode.
    bool showExpiryNote() const { return !m_rewardMode && m_expireDays != 0; }
    bool showTitle() const { return m_showTitle; }
    void setShowTitle(bool on);
    // Anything other than a JSON object counts as no location, so no separate flag has to be kept
    // in step with m_location.
    bool located() const { return m_location.is_object(); }
    bool showReviewSwitch() const { return !reviewRequired(); }
    bool voluntaryReview() const { return m_voluntaryReview; }
    void setVoluntaryReview(bool on);
    bool reviewRequired() const;

    // Null until start data is held. The pointer leads into m_boot itself, so fetch it again after
    // a co_await instead of keeping it, as a later load may replace the contents.
    const CommunityBoot *boot() const { return m_boot ? &*m_boot : nullptr; }
    const std::optional<CommunityPost> &post() const { return m_post; }
    // These accessors return references to the live form, not snapshots. Copy what must stay
    // unchanged while a coroutine is suspended.
    const std::vector<std::int64_t> &photoIds() const { return m_photoIds; }
    const std::map<std::int64_t, QByteArray> &photoBytes() const { return m_photoBytes; }
    const std::set<std::int64_t> &audience() const { return m_audience; }
    void setAudience(std::set<std::int64_t> audience);
    std::optional<std::int64_t> categoryId() const { return m_categoryId; }
    void setCategoryId(std::optional<std::int64_t> id);
    const std::optional<Json> &pendingSubmission() const { return m_pending; }
    std::exception_ptr error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool needsVerification() const { return m_needsVerification; }
    const std::optional<QString> &serviceId() const { return m_serviceId; }
    // Whether leaving asks first: typed text, photos or an unconfirmed submission.
    bool hasWork() const;

    // The invokable actions come in pairs: QML calls the void one, while C++ can await the task
    // returned by its "do" partner and so know when the work has ended.
    Q_INVOKABLE void initialize();
    QCoro::Task<> doInitialize();
    Q_INVOKABLE void pick();
    QCoro::Task<> doPick();
    // The files of a pick, in order (tests hand their own, with their lengths).
    QCoro::Task<> addPhotos(std::vector<PickedFile> files, std::vector<qint64> lengths);
    Q_INVOKABLE void removePhoto(double imageId);
    Q_INVOKABLE void locate();
    QCoro::Task<> doLocate();
    Q_INVOKABLE void clearLocation();
    Q_INVOKABLE void friends();
    QCoro::Task<> doFriends();
    Q_INVOKABLE void publish();
    QCoro::Task<> doPublish();
    Q_INVOKABLE void verify();
    // The category sheet's tiles (feedOption-like: code, label, selected) and its answer.
    Q_INVOKABLE QList<velmora::FeedOptionValue> categoryOptions() const;
    Q_INVOKABLE void chooseCategory(const QVariant &id);
    // The app bar's back: asks first when something would be lost.
    Q_INVOKABLE void back();
    QCoro::Task<> doBack();

Q_SIGNALS:
    // Typing has its own signal so that a keystroke does not re-evaluate the photo and option
    // lists. The counter listens to textChanged alone, so a change of mode that alters its limit
    // must emit that signal as well.
    void configChanged();
    void changed();
    void textChanged();
    // The page closes (by the router when it has it); `published` after a publication.
    void closeRequested(bool published);

private:
    // Both service ids must be unset, and they differ in form: the route's is unset when empty,
    // while m_serviceId is unset only when it holds no value, so an empty string in it still
    // counts as a service.
    bool newPersonal() const { return !m_postId && !m_serviceId && m_routeServiceId.isEmpty(); }
    bool validate();
    void leave(bool published);
    void setError(std::exception_ptr error);
    void toast(const QString &text);
    void apply(CommunityBoot boot, std::optional<CommunityPost> post, bool first);
    const Json *selectedCategory() const;
    QCoro::Task<> runAction(BusyAction action);

    bool m_started = false;
    std::optional<std::int64_t> m_postId;
    QString m_routeServiceId;
    std::optional<qint64> m_userId;

    QString m_title;
    QString m_body;
    QString m_titleError;
    QString m_bodyError;
    std::vector<std::int64_t> m_photoIds;
    // A map iterates by id and cannot keep the order of the tiles; that order belongs to
    // m_photoIds.
    std::map<std::int64_t, QByteArray> m_photoBytes;
    std::set<std::int64_t> m_audience;
    std::optional<CommunityBoot> m_boot;
    std::optional<CommunityPost> m_post;
    std::optional<std::int64_t> m_categoryId;
    // Zero means no expiry, and showExpiryNote() relies on that.
    std::int64_t m_expireDays = 0;
    QString m_visibility = QStringLiteral("city");
    std::optional<QString> m_serviceId;
    std::optional<QString> m_serviceName;
    QString m_districtCode;
    Json m_location;
    bool m_voluntaryReview = false;
    // Starts true so that loading() already holds before the first request is made.
    bool m_loading = true;
    bool m_needsVerification = false;
    // One flag drives several controls: when on, it shows the title field and hides both the
    // expiry choice and its note. Changing it therefore needs changed().
    bool m_rewardMode = false;
    bool m_showTitle = false;
    std::optional<Json> m_rewardTerms;
    std::exception_ptr m_error;
    // Read by locked() and showUnconfirmed(), so setting or clearing it must be followed by
    // changed(), or the page keeps showing the old lock.
    std::optional<Json> m_pending;
    // The form was filled from a first successful load; later loads leave it alone.
    bool m_filled = false;
    // One publication at a time from the tap, the reward terms page included.
    bool m_publishing = false;
    bool m_leaving = false;
    quint64 m_generation = 0;
};

} // namespace velmora
