/*
 * Runs the certification page, its editor and its city picker. The page holds the record and hands
 * it to the editor, which copies it into a draft, asks the service for the "manage" record and
 * later sends the draft with "save" and "submit". Records answered by the service go through the
 * editor's apply, which also passes them back to the page. The picker reads its cities and
 * selection from the editor's draft and keeps only the open province and the query. The editor's
 * coroutines can outlast it, so they hold a QPointer and test it after waiting.
 */
#include "pages/applications/certification_page_state.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/application_command.h"
#include "data/applications_repository.h"
#include "l10n/localized_pick.h"
#include "pages/applications/annex_pick.h"
#include "state/applications.h"
#include "ui/common.h"
#include "ui/embedded_page.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace velmora {

using namespace applications;

namespace {

// The largest licence picture shown: the pixel bound of prepared images.
constexpr qint64 kLicensePixels = 40'000'000;

QString certificationPick(const char *zh, const char *en)
{
    return localizedPick(appShowsChinese(), zh, en);
}

// True when the answer names no draft city. doSave passes this to apply as keepLocalCity, so that
// such an answer does not cost the user the city picked here.
bool keepsLocalCity(const Json &answer)
{
    return jsonField(answer, "draft_city_id").is_null();
}

// Whether the bytes are one picture within bounds, read from memory (never a file).
bool licenseDecodes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // In megabytes: Qt refuses to decode an image that would need more.
    reader.setAllocationLimit(256);
    // The size comes from the image header, so an oversized picture is refused before its pixels
    // take memory. 8000 by 5000 is exactly the bound and passes, 8000 by 5001 does not. The cast
    // to qint64 keeps a product such as 50000 by 50000 from overflowing an int.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kLicensePixels)
        return false;
    // A valid header does not prove the pixel data is intact, so only a full decode settles it.
    return !reader.read().isNull();
}

} // namespace

ApplicationCertificationPageState::ApplicationCertificationPageState(QObject *parent) : PageState(parent) {}

ApplicationCertificationPageState::ApplicationCertificationPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

QString ApplicationCertificationPageState::applicationId() const
{
    return jsonText(jsonField(m_account, "id"));
}

// Starts over with a record that holds nothing but the id, not ready until setAccount brings a
// full one. Setting the same id again returns early, which keeps a loaded record from being thrown
// away.
void ApplicationCertificationPageState::setApplicationId(const QString &id)
{
    if (id == applicationId())
        return;
    Json record = Json::object();
    record["id"] = id.toStdString();
    m_account = std::move(record);
    m_ready = false;
    Q_EMIT changed();
    Q_EMIT accountReplaced();
}

void ApplicationCertificationPageState::setAccount(Json record)
{
    // Emits changed but not accountReplaced. The editor calls this with the record it has just
    // loaded, and accountReplaced would make an unedited editor load it again, without end.
    m_account = std::move(record);
    m_ready = true;
    Q_EMIT changed();
}

// The banner getters each rebuild the banner from the record and the current language, so there is
// no stored banner to update when either changes.
int ApplicationCertificationPageState::bannerTone() const
{
    return int(certificationBanner(m_account, appShowsChinese()).tone);
}

QString ApplicationCertificationPageState::bannerTitle() const
{
    return certificationBanner(m_account, appShowsChinese()).title;
}

QString ApplicationCertificationPageState::bannerMessage() const
{
    return certificationBanner(m_account, appShowsChinese()).message;
}

bool ApplicationCertificationPageState::bannerVerified() const
{
    return certificationBanner(m_account, appShowsChinese()).verifiedIcon;
}

// Keys count from 1 in step order. The selected flag marks a finished step, not the current one,
// which currentStep works out separately.
QList<ChoiceValue> ApplicationCertificationPageState::steps() const
{
    QList<ChoiceValue> out;
    int number = 1;
    for (const CertificationStep &step : certificationSteps(m_account, appShowsChinese())) {
        ChoiceValue choice = makeChoice(number++, step.title);
        choice.detail = step.subtitle;
        choice.selected = step.done;
        out << choice;
    }
    return out;
}

int ApplicationCertificationPageState::currentStep() const
{
    return currentCertificationStep(certificationSteps(m_account, appShowsChinese()));
}

void ApplicationCertificationPageState::setRefresh(Refresh refresh)
{
    m_refresh = std::move(refresh);
    Q_EMIT changed();
}

// Runs the action under this page's busy state. The editor's doSave takes the same action through
// refreshAction and awaits it inside its own busy step.
void ApplicationCertificationPageState::refresh()
{
    if (m_refresh)
        (void)runBusy(m_refresh);
}

void ApplicationCertificationPageState::attach(QObject *view)
{
    const auto *item = qobject_cast<QQuickItem *>(view);
    // A view that is not a QQuickItem clears the embedding, and reportChanged then does nothing.
    m_embedding = item ? EmbeddedPage::maybeOf(item) : nullptr;
}

void ApplicationCertificationPageState::reportChanged()
{
    if (m_embedding)
        m_embedding->notifyChanged();
}

CertificationEditorState::CertificationEditorState(QObject *parent) : PageState(parent)
{
    // canSubmit depends on busy(), so whatever listens to changed must also hear when the busy
    // state flips.
    connect(this, &PageState::busyChanged, this, &CertificationEditorState::changed);
}

CertificationEditorState::CertificationEditorState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &CertificationEditorState::changed);
}

void CertificationEditorState::setPage(ApplicationCertificationPageState *page)
{
    if (page == m_page)
        return;
    // Without this a page that has been replaced could still push its records into the editor.
    if (m_page)
        disconnect(m_page.data(), nullptr, this, nullptr);
    m_page = page;
    if (m_page)
        connect(m_page.data(), &ApplicationCertificationPageState::accountReplaced, this, [this] {
            // A different record from the page: taken unless something is edited here.
            if (m_page && m_edits == 0) {
                // fromService is false because the record came from the page and must not be sent
                // back to it, where setAccount would mark it ready before the service has
                // answered.
                apply(m_page->account(), false, false);
                if (m_started)
                    (void)doManage();
            }
        });
    Q_EMIT changed();
}

void CertificationEditorState::start()
{
    if (m_started)
        return;
    // Set once, so a second call neither resets the draft nor loads again. The page's record is
    // applied before doManage because doManage takes the id from the draft and ends at once when
    // there is none.
    m_started = true;
    if (m_page)
        apply(m_page->account(), false, false);
    (void)doManage();
}

// The common way in for a new record, whether from the page or the service. The local preview is
// dropped because the record's own avatar takes its place; only service records go on to the page.
void CertificationEditorState::apply(const Json &record, bool keepLocalCity, bool fromService)
{
    m_draft.apply(record, keepLocalCity);
    m_avatarUrl = jsonText(jsonField(m_draft.record, "avatar"));
    m_avatarPreview.clear();
    Q_EMIT changed();
    if (fromService && m_page)
        m_page->setAccount(m_draft.record);
}

// Every change to the draft made by the user has to end here. The count lets doManage notice edits
// made while it waited: asked at 2 and answered at 3, the answer is dropped.
void CertificationEditorState::edited()
{
    ++m_edits;
    Q_EMIT changed();
}

QCoro::Task<> CertificationEditorState::doManage()
{
    const QString id = jsonText(jsonField(m_draft.record, "id"));
    if (id.isEmpty())
        co_return;
    const QPointer<CertificationEditorState> self(this);
    // Taken before the request goes out, to compare with the count when the answer arrives. This
    // load does not go through runBusy, so the user can edit during the wait.
    const int edits = m_edits;
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    Json query = Json::object();
    query["id"] = id.toStdString();
    try {
        auto asking = repository->get(QStringLiteral("manage"), std::move(query));
        const Json record = co_await std::move(asking);
        // A late answer never overwrites what was edited meanwhile.
        if (!self || !self->mounted() || self->m_edits != edits)
            co_return;
        self->apply(record, false, true);
    } catch (...) {
        if (self && self->mounted())
            showErrorToast(ViewContext::of(*self), std::current_exception());
    }
}

// Pending is tested first, so a record under review gives 1 even if can_edit is true. Otherwise a
// true can_edit gives 0, and a false, missing or non-boolean one gives 2.
int CertificationEditorState::mode() const
{
    if (certificationPending(m_draft.record))
        return 1;
    const Json &can = jsonField(m_draft.record, "can_edit");
    return can.is_boolean() && can.get<bool>() ? 0 : 2;
}

void CertificationEditorState::setName(const QString &name)
{
    // The cap applies before the comparison: a 31st character added to a name of 30 gives the same
    // text and does not count as an edit.
    const QString capped = name.left(30);
    if (capped == m_draft.name)
        return;
    m_draft.name = capped;
    edited();
}

// Gives only a newly picked picture. doPick clears the avatar URL when it sets the preview, and
// apply clears the preview when it sets the URL, so the two do not compete.
QString CertificationEditorState::avatarSource() const
{
    if (m_avatarPreview.isEmpty())
        return QString();
    return QStringLiteral("data:image;base64,") + QString::fromLatin1(m_avatarPreview.toBase64());
}

double CertificationEditorState::avatarSeed() const
{
    return double(jsonInt(jsonField(m_draft.record, "id")));
}

// Empty when the selected id is not among the draft's cities, as when none has been chosen.
QString CertificationEditorState::cityLabel() const
{
    for (const OperatingCity &city : editorCities(m_draft))
        if (city.id == m_draft.selectedCity)
            return city.label();
    return QString();
}

QString CertificationEditorState::licenseLine() const
{
    // A fresh pick is named first, since it would replace a license already on file but is not
    // saved yet.
    if (m_draft.newLicense)
        return certificationPick("已选择新的营业执照，保存后生效。", "A new license is selected. Save it to keep it.");
    if (m_draft.hasLicense)
        return certificationPick("营业执照已上传。", "The license is on file.");
    return certificationPick("尚未上传营业执照。", "No license uploaded yet.");
}

QString CertificationEditorState::missingText() const
{
    return m_draft.missingText(appShowsChinese());
}

bool CertificationEditorState::showsRecertifyNote() const
{
    return held() && m_draft.canEdit() && !recertificationDraft(m_draft.record);
}

bool CertificationEditorState::canSubmit() const
{
    // The draft's rule reads its own busy field, so the live value is put into a copy; this method
    // is const and leaves m_draft as it is.
    applications::CertificationDraft draft = m_draft;
    draft.busy = busy();
    return draft.canSubmit();
}

QString CertificationEditorState::licenseImage() const
{
    if (m_license.isEmpty())
        return QString();
    return QStringLiteral("data:image;base64,") + QString::fromLatin1(m_license.toBase64());
}

void CertificationEditorState::requestRecertification()
{
    if (busy() || !m_draft.showsRequestRecertification())
        return;
    m_draft.recertifying = true;
    // Counts as an edit, so a "manage" answer still on its way cannot undo the request.
    edited();
}

void CertificationEditorState::pickAvatar()
{
    if (!busy() && m_draft.canEdit())
        (void)doPick(false);
}

void CertificationEditorState::pickLicense()
{
    if (!busy() && m_draft.showsLicenseUpload())
        (void)doPick(true);
}

QCoro::Task<> CertificationEditorState::doPick(bool license)
{
    const QPointer<CertificationEditorState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const ViewContext context = ViewContext::of(*this);
    BusyAction pick = [self, repository, context, license]() -> QCoro::Task<> {
        const AnnexKind kind = license ? AnnexKind::License : AnnexKind::Avatar;
        auto picking = pickAndUploadAnnex(context, repository, kind);
        std::optional<PickedAnnex> picked = co_await std::move(picking);
        // Ends without an edit when nothing was picked, leaving the earlier avatar or license in
        // place.
        if (!picked || !self || !self->mounted())
            co_return;
        if (license) {
            // The file is uploaded by now, but the draft holds only its annex id until a save
            // sends it.
            self->m_draft.newLicense = picked->annexId;
        } else {
            self->m_draft.avatarAnnex = picked->annexId;
            self->m_avatarPreview = std::move(picked->prepared);
            self->m_avatarUrl.clear();
        }
        self->edited();
    };
    co_await runBusy(std::move(pick));
}

void CertificationEditorState::chooseCity(double id)
{
    // Ids below 1 are refused, so this cannot be used to clear the choice.
    if (busy() || !m_draft.canEdit() || id < 1)
        return;
    m_draft.selectedCity = std::int64_t(id);
    edited();
}

void CertificationEditorState::save()
{
    if (canSave() && m_draft.canEdit())
        (void)doSave(false);
}

void CertificationEditorState::submit()
{
    if (canSubmit())
        (void)doSave(true);
}

QCoro::Task<> CertificationEditorState::doSave(bool submitAfter)
{
    const QPointer<CertificationEditorState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const ViewContext context = ViewContext::of(*this);
    BusyAction step = [self, repository, context, submitAfter]() -> QCoro::Task<> {
        // A plain save goes out even for an unchanged draft; a submit saves first only when there
        // is something to save. If that save fails or the editor is gone by its answer, the step
        // ends and nothing is submitted.
        if (!submitAfter || self->m_draft.changed()) {
            ApplicationCommand saving(QStringLiteral("save"), self->m_draft.saveBody());
            auto sending = repository->run(std::move(saving));
            const Json saved = co_await std::move(sending);
            if (!self || !self->mounted())
                co_return;
            self->apply(saved, keepsLocalCity(saved), true);
        }
        if (submitAfter) {
            // Built only after the save answer has been applied, so it carries the version of the
            // saved record. If the draft stood at version 4 and the save answered with 5, the
            // submit sends 5.
            Json body = Json::object();
            body["id"] = jsonText(jsonField(self->m_draft.record, "id")).toStdString();
            body["version"] = jsonInt(jsonField(self->m_draft.record, "version"));
            ApplicationCommand submitting(QStringLiteral("submit"), std::move(body));
            auto sending = repository->run(std::move(submitting));
            const Json submitted = co_await std::move(sending);
            if (!self || !self->mounted())
                co_return;
            self->apply(submitted, keepsLocalCity(submitted), true);
            if (context.prompts())
                context.prompts()->toast(certificationPick("已提交认证审核", "Submitted for review"));
        }
        self->invalidate(applicationsBootProvider);
        // Copied into a local so the action stays alive while it is awaited, even if the page goes
        // away or gets another one.
        const ApplicationCertificationPageState::Refresh refresh =
            self->m_page ? self->m_page->refreshAction() : ApplicationCertificationPageState::Refresh();
        if (refresh) {
            auto refreshing = refresh();
            co_await std::move(refreshing);
        }
        // Both are tested again because the refresh may have outlasted them. The embedding view is
        // told last, once the refresh is done.
        if (self && self->m_page)
            self->m_page->reportChanged();
    };
    co_await runBusy(std::move(step));
}

void CertificationEditorState::viewLicense()
{
    if (!busy() && m_draft.showsViewLicense())
        (void)doViewLicense();
}

QCoro::Task<> CertificationEditorState::doViewLicense()
{
    const QPointer<CertificationEditorState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    Json query = Json::object();
    query["id"] = jsonText(jsonField(m_draft.record, "id")).toStdString();
    // Sends the draft's revision under the name "version"; the submit in doSave sends the record's
    // own version instead.
    query["version"] = jsonInt(jsonField(m_draft.record, "draft_revision"));
    BusyAction view = [self, repository, query]() -> QCoro::Task<> {
        auto asking = repository->get(QStringLiteral("license"), query);
        const Json answer = co_await std::move(asking);
        if (!self || !self->mounted())
            co_return;
        // Strict decoding: one foreign character fails the whole text, where the default would
        // skip it and yield damaged bytes. Empty content does decode, to zero bytes, and is then
        // refused by licenseDecodes.
        const auto decoded = QByteArray::fromBase64Encoding(jsonText(jsonField(answer, "content")).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Invalid license content"));
        // Held in memory for the dialog only; a picture that does not decode shows as broken.
        self->m_license = licenseDecodes(decoded.decoded) ? decoded.decoded : QByteArray();
        // Opens the dialog even when the picture was refused; licenseImage is then empty.
        self->m_licenseOpen = true;
        Q_EMIT self->licenseChanged();
    };
    co_await runBusy(std::move(view));
}

void CertificationEditorState::closeLicense()
{
    // Overwrites the picture before the buffer is released; clear alone would let go of memory
    // that still holds it.
    m_license.fill('\0');
    m_license.clear();
    m_licenseOpen = false;
    Q_EMIT licenseChanged();
}

void OperatingCityPickerState::setEditor(CertificationEditorState *editor)
{
    if (editor == m_editor)
        return;
    m_editor = editor;
    // The open province belonged to the former editor's cities; without it province() chooses
    // afresh from the new list.
    m_province.reset();
    Q_EMIT changed();
}

void OperatingCityPickerState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // The open province stays as it is, so emptying the search brings its cities back.
    m_query = query;
    Q_EMIT changed();
}

std::vector<OperatingCity> OperatingCityPickerState::list() const
{
    return m_editor ? editorCities(m_editor->draft()) : std::vector<OperatingCity>();
}

std::int64_t OperatingCityPickerState::selected() const
{
    return m_editor ? m_editor->draft().selectedCity : 0;
}

// Until openProvince is called this is worked out anew on each read, so it follows the draft's
// list and selected city. After that the user's choice wins.
QString OperatingCityPickerState::province() const
{
    return m_province ? *m_province : initialProvince(list(), selected());
}

QList<ChoiceValue> OperatingCityPickerState::provinces() const
{
    QList<ChoiceValue> out;
    const QString open = province();
    for (const CityProvince &p : cityProvinces(list())) {
        ChoiceValue choice = makeChoice(p.key, p.title);
        choice.selected = p.key == open;
        out << choice;
    }
    return out;
}

QList<ChoiceValue> OperatingCityPickerState::cityRows() const
{
    const std::vector<OperatingCity> cities = list();
    const bool search = searching();
    QList<ChoiceValue> out;
    // A search runs over the full list whatever province is open, and its rows show the city's
    // label() instead of the bare title used within one province.
    for (const OperatingCity &city : search ? searchCities(cities, m_query) : citiesOfProvince(cities, province())) {
        ChoiceValue choice = makeChoice(double(city.id), search ? city.label() : city.title);
        choice.selected = city.id == selected();
        out << choice;
    }
    return out;
}

void OperatingCityPickerState::openProvince(const QString &key)
{
    m_province = key;
    Q_EMIT changed();
}

} // namespace velmora
