#pragma once

// The rows of the settings hub and of the me page as QML draws them: each row's key, title,
// glyph, value and badge, in captioned sections.

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct SettingsRowValue {
    Q_GADGET
    QML_VALUE_TYPE(settingsRowValue)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(bool dot MEMBER dot)
public:
    QString key;
    QString title;
    QString icon;
    QString value;
    QString badge;
    bool dot = false;
    bool operator==(const SettingsRowValue &) const = default;
};

struct SettingsSectionValue {
    Q_GADGET
    QML_VALUE_TYPE(settingsSectionValue)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(QList<velmora::SettingsRowValue> rows MEMBER rows)
public:
    QString caption;
    QList<SettingsRowValue> rows;
    bool operator==(const SettingsSectionValue &) const = default;
};

} // namespace velmora
