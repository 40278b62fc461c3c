#pragma once

// What the shared application views read from C++: the tones, a tag, and the copy of a
// desk value.

#include "pages/applications/applications_rules.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The tones as QML names them (ApplicationTone.Success, …), in applications::Tone's order.
namespace ApplicationToneKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(ApplicationTone)
enum Kind { Success, Warn, Danger, Info, Muted };
Q_ENUM_NS(Kind)
} // namespace ApplicationToneKind

// A tag as the views draw it.
class ApplicationTag {
    Q_GADGET
    QML_VALUE_TYPE(applicationTag)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    // An ApplicationTone as a number: Qt 6.4's compiled bindings read no enum-typed members.
    Q_PROPERTY(int tone MEMBER tone CONSTANT)
    Q_PROPERTY(bool certified MEMBER certified CONSTANT)
public:
    ApplicationTag() = default;
    explicit ApplicationTag(const applications::Tag &tag)
        : label(tag.label), tone(int(tag.tone)), certified(tag.certified)
    {
    }
    QString label;
    int tone = int(applications::Tone::Muted);
    bool certified = false;
    bool operator==(const ApplicationTag &) const = default;
};

// Puts a desk value on the clipboard and says so.
class DeskClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DeskClipboard(QObject *parent = nullptr) : QObject(parent) {}
    // The toast "已复制" follows when a window shows the prompts.
    Q_INVOKABLE void copy(const QString &text);
};

} // namespace velmora
