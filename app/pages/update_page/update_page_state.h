#pragma once

// The update page, the update layer around the app and the About page with its licences.

#include "core/state/screen_state.h"
#include "ui/page_state.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

namespace velmora {

class ClockTimer;
class UpdateController;
class ViewContext;
struct UpdateState;

// Pushes the update page on the root navigator.
void openUpdatePage(ViewContext context);

// The action bar of the update page as QML draws it.
struct UpdateActionBarValue {
    Q_GADGET
    QML_VALUE_TYPE(updateActionBar)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(bool noteIsError MEMBER noteIsError)
    // 0 download, 1 progress, 2 allow installing, 3 install, 4 opening the installer, 5 download again
    Q_PROPERTY(int primary MEMBER primary)
    Q_PROPERTY(QString label MEMBER label)
    // -1 without a declared length.
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(QString valueText MEMBER valueText)
    Q_PROPERTY(QString second MEMBER second)
public:
    QString note;
    bool noteIsError = false;
    int primary = 0;
    QString label;
    double fraction = -1;
    QString valueText;
    QString second;
    bool operator==(const UpdateActionBarValue &) const = default;
};

// The number of update pages mounted, process-wide: the layer shows no banner meanwhile.
class OpenUpdatePages : public QObject {
    Q_OBJECT
public:
    static OpenUpdatePages &instance();
    int count() const { return m_count; }
    void add(int delta);
Q_SIGNALS:
    void countChanged(int count);

private:
    int m_count = 0;
};

class UpdatePageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    // 0 checking, 1 up to date, 2 failed, 3 a release
    Q_PROPERTY(int body READ body NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString releaseTitle READ releaseTitle NOTIFY changed)
    Q_PROPERTY(QString releaseMeta READ releaseMeta NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(velmora::UpdateActionBarValue actionBar READ actionBar NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
public:
    explicit UpdatePageState(QObject *parent = nullptr);
    explicit UpdatePageState(ProviderContainer &container, QObject *parent = nullptr);
    ~UpdatePageState() override;

    int body() const { return m_body; }
    QString failureText() const { return m_failureText; }
    QString releaseTitle() const { return m_releaseTitle; }
    QString releaseMeta() const { return m_releaseMeta; }
    QString notes() const { return m_notes; }
    UpdateActionBarValue actionBar() const { return m_actionBar; }
    QString currentVersion() const;
    bool installWhenReady() const { return m_installWhenReady; }

    // After the first frame: asks the feed unless a release is already known.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void primary();
    Q_INVOKABLE void second();
    Q_INVOKABLE void retryCheck();
    // Whether the page is the top one; the permission road installs by itself only then.
    Q_INVOKABLE void setCurrent(bool current) { m_current = current; }

Q_SIGNALS:
    void changed();

private:
    void start();
    void show(const UpdateState &state);
    void changedState(const UpdateState &previous, const UpdateState &next);
    void download();
    void install();
    std::shared_ptr<UpdateController> controller() const;

    int m_body = 0;
    QString m_failureText;
    QString m_releaseTitle;
    QString m_releaseMeta;
    QString m_notes;
    UpdateActionBarValue m_actionBar;
    int m_primary = 0;
    bool m_installWhenReady = false;
    bool m_current = true;
};

class UpdateLayerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool foreground READ foreground WRITE setForeground NOTIFY foregroundChanged)
    // 0 none, 1 a release was found, 2 the download finished
    Q_PROPERTY(int banner READ banner NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerSubtitle READ bannerSubtitle NOTIFY bannerChanged)
    // No banner is drawn during a call, even when one is set.
    Q_PROPERTY(bool inCall READ inCall NOTIFY inCallChanged)
public:
    static constexpr std::chrono::milliseconds firstCheckDelay{8'000};
    static constexpr std::chrono::milliseconds checkInterval{21'600'000};
    static constexpr std::chrono::milliseconds bannerTime{8'000};

    explicit UpdateLayerState(QObject *parent = nullptr);
    explicit UpdateLayerState(ProviderContainer &container, QObject *parent = nullptr);
    ~UpdateLayerState() override;

    bool foreground() const { return m_foreground; }
    void setForeground(bool foreground);
    int banner() const { return m_banner; }
    QString bannerTitle() const;
    QString bannerSubtitle() const;
    bool inCall() const { return m_inCall; }
    // Whether the automatic check timer runs.
    bool checking() const { return bool(m_automaticTimer); }

    // The banner was tapped: hide it and open the update page.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void foregroundChanged();
    void bannerChanged();
    void inCallChanged();

private:
    void start();
    void automatic();
    void armAutomatic(std::chrono::milliseconds after);
    void showBanner(int banner);
    void changedState(const UpdateState &previous, const UpdateState &next);

    bool m_supported = false;
    bool m_foreground = true;
    int m_banner = 0;
    // The banner last shown, kept while it slides away.
    int m_lastBanner = 1;
    bool m_inCall = false;
    QString m_version;
    std::unique_ptr<ClockTimer> m_automaticTimer;
    std::unique_ptr<ClockTimer> m_hideTimer;
};

struct LicenceEntry {
    Q_GADGET
    QML_VALUE_TYPE(licenceEntry)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString licence MEMBER licence)
public:
    QString name;
    QString licence;
    bool operator==(const LicenceEntry &) const = default;
};

// The components this build ships, with their licences.
QList<LicenceEntry> shippedComponents();

class AboutPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool showsUpdateRow READ showsUpdateRow NOTIFY changed)
    Q_PROPERTY(QString updateBadge READ updateBadge NOTIFY changed)
    Q_PROPERTY(QList<velmora::LicenceEntry> licences READ licences CONSTANT)
public:
    explicit AboutPageState(QObject *parent = nullptr);
    explicit AboutPageState(ProviderContainer &container, QObject *parent = nullptr);

    // "版本 2.7.50" / "Version 2.7.50"
    QString versionText() const;
    bool showsUpdateRow() const { return m_showsUpdate; }
    QString updateBadge() const { return m_badge; }
    QList<LicenceEntry> licences() const { return shippedComponents(); }

    Q_INVOKABLE void openUpdate();
    Q_INVOKABLE void openLicences();

Q_SIGNALS:
    void changed();

private:
    void start();

    bool m_showsUpdate = false;
    QString m_badge;
};

} // namespace velmora
