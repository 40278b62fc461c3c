#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickTextDocument>

namespace velmora {

// Selectable text keeps the reading line height that plain text views have: TextEdit has no
// line height of its own, so it is set on the document's blocks.
class DocumentText : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DocumentText(QObject *parent = nullptr) : QObject(parent) {}
    // Every block of the document gets `factor` times its natural line height.
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, qreal factor) const;
};

} // namespace velmora
