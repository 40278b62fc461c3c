#pragma once

// An application's certification: the status page (banner, progress, benefits) over the record
// it shows, and the editor of the materials (name, avatar, licence, operating city) that
// saves and submits them and hands every record the service answers back to the page.

#include "core/json/json.h"
#include "kestrio_ui/choice_value.h"
#include "pages/applications/certification_rules.h"
#include "ui/page_state.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class EmbeddedPage;

class ApplicationCertificationPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    // Set by the route when the page opens by id; the first record then comes from the editor.
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    // A record came with the page or from the service.
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(int bannerTone READ bannerTone NOTIFY changed)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY changed)
    Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY changed)
    Q_PROPERTY(bool bannerVerified READ bannerVerified NOTIFY changed)
    // The four steps: label the title, detail the subtitle, selected when done.
    Q_PROPERTY(QList<velmora::ChoiceValue> steps READ steps NOTIFY changed)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY changed)
    Q_PROPERTY(bool hasRefresh READ hasRefresh NOTIFY changed)
public:
    using Refresh = std::function<QCoro::Task<>()>;

    explicit ApplicationCertificationPageState(QObject *parent = nullptr);
    explicit ApplicationCertificationPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString applicationId() const;
    void setApplicationId(const QString &id);
    // The record the page shows (handed in by the workbench, or reported by the editor).
    const Json &account() const { return m_account; }
    void setAccount(Json record);
    bool ready() const { return m_ready; }
    int bannerTone() const;
    QString bannerTitle() const;
    QString bannerMessage() const;
    bool bannerVerified() const;
    QList<ChoiceValue> steps() const;
    int currentStep() const;
    // The workbench's reload, when it shows the page inside its own view.
    void setRefresh(Refresh refresh);
    const Refresh &refreshAction() const { return m_refresh; }
    bool hasRefresh() const { return bool(m_refresh); }
    Q_INVOKABLE void refresh();
    // The page's view: inside another page's pane, a save or submit tells that page to reload.
    Q_INVOKABLE void attach(QObject *view);
    void reportChanged();

Q_SIGNALS:
    void changed();
    // A new record: the editor applies it unless it holds local changes.
    void accountReplaced();

private:
    Json m_account = Json::object();
    bool m_ready = false;
    Refresh m_refresh;
    QPointer<EmbeddedPage> m_embedding;
};

class CertificationEditorState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(velmora::ApplicationCertificationPageState *page READ page WRITE setPage NOTIFY changed)
    // What the panel shows: 0 the form, 1 locked for review, 2 not for this user.
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(double avatarSeed READ avatarSeed NOTIFY changed)
    Q_PROPERTY(bool hasCities READ hasCities NOTIFY changed)
    Q_PROPERTY(double selectedCity READ selectedCity NOTIFY changed)
    Q_PROPERTY(QString cityLabel READ cityLabel NOTIFY changed)
    Q_PROPERTY(QString licenseLine READ licenseLine NOTIFY changed)
    Q_PROPERTY(bool owner READ owner NOTIFY changed)
    Q_PROPERTY(QString missingText READ missingText NOTIFY changed)
    Q_PROPERTY(bool showsRecertifyNote READ showsRecertifyNote NOTIFY changed)
    Q_PROPERTY(bool showsRequestRecertification READ showsRequestRecertification NOTIFY changed)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
    Q_PROPERTY(bool showsLicenseUpload READ showsLicenseUpload NOTIFY changed)
    Q_PROPERTY(bool licenseOnFile READ licenseOnFile NOTIFY changed)
    Q_PROPERTY(bool showsViewLicense READ showsViewLicense NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsSubmit READ showsSubmit NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool held READ held NOTIFY changed)
    // The licence on file while its dialog shows (a data address, decoded in memory only), or
    // empty when it cannot be shown.
    Q_PROPERTY(QString licenseImage READ licenseImage NOTIFY licenseChanged)
    Q_PROPERTY(bool licenseOpen READ licenseOpen NOTIFY licenseChanged)
public:
    explicit CertificationEditorState(QObject *parent = nullptr);
    explicit CertificationEditorState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    ApplicationCertificationPageState *page() const { return m_page; }
    void setPage(ApplicationCertificationPageState *page);
    const applications::CertificationDraft &draft() const { return m_draft; }

    int mode() const;
    QString name() const { return m_draft.name; }
    void setName(const QString &name);
    bool canEdit() const { return m_draft.canEdit(); }
    QString avatarSource() const;
    QString avatarUrl() const { return m_avatarUrl; }
    double avatarSeed() const;
    bool hasCities() const { return !applications::editorCities(m_draft).empty(); }
    double selectedCity() const { return double(m_draft.selectedCity); }
    QString cityLabel() const;
    QString licenseLine() const;
    bool owner() const { return m_draft.owner(); }
    QString missingText() const;
    bool showsRecertifyNote() const;
    bool showsRequestRecertification() const { return m_draft.showsRequestRecertification(); }
    bool hasAvatar() const { return m_draft.avatarAnnex > 0; }
    bool showsLicenseUpload() const { return m_draft.showsLicenseUpload(); }
    bool licenseOnFile() const { return m_draft.licenseOnFile(); }
    bool showsViewLicense() const { return m_draft.showsViewLicense(); }
    bool canSave() const { return !busy() && m_draft.nameValid(); }
    bool showsSubmit() const { return m_draft.showsSubmit(); }
    bool canSubmit() const;
    bool held() const { return applications::certificationHeld(m_draft.record); }
    QString licenseImage() const;
    bool licenseOpen() const { return m_licenseOpen; }

    Q_INVOKABLE void requestRecertification();
    Q_INVOKABLE void pickAvatar();
    Q_INVOKABLE void pickLicense();
    Q_INVOKABLE void chooseCity(double id);
    Q_INVOKABLE void save();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void viewLicense();
    Q_INVOKABLE void closeLicense();

Q_SIGNALS:
    void changed();
    void licenseChanged();

private:
    void apply(const Json &record, bool keepLocalCity, bool fromService);
    void edited();
    QCoro::Task<> doManage();
    QCoro::Task<> doPick(bool license);
    QCoro::Task<> doSave(bool submitAfter);
    QCoro::Task<> doViewLicense();

    QPointer<ApplicationCertificationPageState> m_page;
    applications::CertificationDraft m_draft;
    QString m_avatarUrl;
    QByteArray m_avatarPreview;
    QByteArray m_license;
    bool m_licenseOpen = false;
    bool m_started = false;
    int m_edits = 0;
};

// The operating city sheet over the editor's city list: a search field and, without a query,
// provinces beside the cities of the open one.
class OperatingCityPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::CertificationEditorState *editor READ editor WRITE setEditor NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // value: the province key; selected: the open one.
    Q_PROPERTY(QList<velmora::ChoiceValue> provinces READ provinces NOTIFY changed)
    // value: the city id; label: its title (its label while searching); selected: the chosen one.
    Q_PROPERTY(QList<velmora::ChoiceValue> cityRows READ cityRows NOTIFY changed)
public:
    explicit OperatingCityPickerState(QObject *parent = nullptr) : QObject(parent) {}

    CertificationEditorState *editor() const { return m_editor; }
    void setEditor(CertificationEditorState *editor);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return !m_query.trimmed().isEmpty(); }
    QList<ChoiceValue> provinces() const;
    QList<ChoiceValue> cityRows() const;
    Q_INVOKABLE void openProvince(const QString &key);

Q_SIGNALS:
    void changed();

private:
    std::vector<applications::OperatingCity> list() const;
    std::int64_t selected() const;
    QString province() const;

    QPointer<CertificationEditorState> m_editor;
    QString m_query;
    std::optional<QString> m_province;
};

} // namespace velmora
