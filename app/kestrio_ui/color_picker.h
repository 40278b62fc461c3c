#pragma once

// The colour picker's state: hue, saturation and tone sliders in HSL, started from a colour,
// and what the sheet shows from them (value texts, slider gradients, the adjusted preview).

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Opaque sRGB of an HSL colour: hue in degrees (any turn), saturation and lightness 0..1.
QColor qelHsl(double hue, double saturation, double lightness);
// The nearest whole number, halves away from zero.
QString qelRoundedText(double value, const QString &unit);

class QelColorPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The sliders start from it; a new starting colour (the sheet's options arrive after the
    // sheet is made) starts them again.
    Q_PROPERTY(QColor initial READ initial WRITE setInitial NOTIFY initialChanged)
    // Brightness of the page the preview is drawn for.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY changed)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY changed)
    Q_PROPERTY(double tone READ tone WRITE setTone NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString hueText READ hueText NOTIFY changed)
    Q_PROPERTY(QString saturationText READ saturationText NOTIFY changed)
    Q_PROPERTY(QString toneText READ toneText NOTIFY changed)
    Q_PROPERTY(QList<QColor> hueColors READ hueColors CONSTANT)
    Q_PROPERTY(QList<QColor> saturationColors READ saturationColors NOTIFY changed)
    Q_PROPERTY(QList<QColor> toneColors READ toneColors NOTIFY changed)
    // The colour as the kit would use it for an accent on this page, and the ink on it.
    Q_PROPERTY(QColor previewAccent READ previewAccent NOTIFY changed)
    Q_PROPERTY(QColor previewOnAccent READ previewOnAccent NOTIFY changed)
public:
    static constexpr double kMinSaturation = 10, kMaxSaturation = 100;
    static constexpr double kMinTone = 15, kMaxTone = 85;

    explicit QelColorPickerModel(QObject *parent = nullptr) : QObject(parent) {}

    QColor initial() const { return m_initial; }
    void setInitial(const QColor &c);
    bool dark() const { return m_dark; }
    void setDark(bool on);
    double hue() const { return m_hue; }
    void setHue(double h);
    double saturation() const { return m_saturation; }
    void setSaturation(double s);
    double tone() const { return m_tone; }
    void setTone(double t);

    QColor color() const;
    QString hueText() const;
    QString saturationText() const;
    QString toneText() const;
    QList<QColor> hueColors() const;
    QList<QColor> saturationColors() const;
    QList<QColor> toneColors() const;
    QColor previewAccent() const;
    QColor previewOnAccent() const;

signals:
    void initialChanged();
    void changed();

private:
    QColor m_initial;
    bool m_started = false;
    bool m_dark = false;
    double m_hue = 0;
    double m_saturation = kMinSaturation;
    double m_tone = 50;
};

} // namespace velmora
