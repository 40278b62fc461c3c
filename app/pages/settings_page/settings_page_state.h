#pragma once

// The settings hub and the general settings page: which rows they show and what a row does,
// and the sign-out flow.

#include "kestrio_ui/choice_value.h"
#include "ui/page_state.h"
#include "ui/settings_rows.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;
struct UpdateState;

// The about row: the version while no update is available, else no value and the badge "New".
QString aboutRowValue(const UpdateState &update);
QString aboutRowBadge(const UpdateState &update);

// What opens a row's page; a row shows only once its page is there.
struct SettingsRowTarget {
    enum Kind { Route, Page };
    Kind kind = Route;
    QString target; // a route path, or the page's QML file
};
// The hub's sections in order with every row whose page has landed (`hasRoute` answers for
// route rows), in the app's language.
QList<SettingsSectionValue> settingsSections(const std::function<bool(const QString &)> &hasRoute,
                                             const UpdateState &update);
// The row's target, or none for an unknown key.
std::optional<SettingsRowTarget> settingsRowTarget(const QString &key);

// Asks to confirm; on confirmation, while the page is shown, closes every pushed page and starts
// `signOut` without waiting for it. True when it started.
QCoro::Task<bool> runSignOut(ViewContext context, std::function<QCoro::Task<>()> signOut);

class SettingsPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<velmora::SettingsSectionValue> sections READ sections NOTIFY changed)
public:
    explicit SettingsPageState(QObject *parent = nullptr);
    explicit SettingsPageState(ProviderContainer &container, QObject *parent = nullptr);

    QList<SettingsSectionValue> sections() const { return m_sections; }

    Q_INVOKABLE void open(const QString &key);
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void changed();

private:
    void start();
    void refresh();

    QList<SettingsSectionValue> m_sections;
};

class GeneralSettingsPageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    // The theme mode's and the palette's labels joined by " · ".
    Q_PROPERTY(QString appearanceValue READ appearanceValue NOTIFY changed)
    // {value: language code ("" follows the system), label}
    Q_PROPERTY(QList<velmora::ChoiceValue> languageOptions READ languageOptions NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
public:
    explicit GeneralSettingsPageState(QObject *parent = nullptr);
    explicit GeneralSettingsPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString appearanceValue() const { return m_appearance; }
    ChoiceList languageOptions() const;
    QString language() const { return m_language; }

    // "" follows the system again.
    Q_INVOKABLE void setLanguage(const QString &code);
    Q_INVOKABLE void openAppearance();

Q_SIGNALS:
    void changed();

private:
    void start();

    QString m_appearance;
    QString m_language;
};

} // namespace velmora
