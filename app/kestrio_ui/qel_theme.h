#pragma once

// The one theme QML reads: four themes (light, dark and their high-contrast forms) rebuilt from the
// appearance, with the current one exposed as maps of colours and sizes for the kit and its style.

#include "kestrio_ui/appearance_prefs.h"
#include "kestrio_ui/theme.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QQuickItem;
class QJSEngine;

namespace velmora {

class QelTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor seed READ seed WRITE setSeed NOTIFY changed)
    Q_PROPERTY(QColor bubble READ bubble WRITE setBubble RESET clearBubble NOTIFY changed) // invalid: none
    Q_PROPERTY(bool highContrast READ highContrast WRITE setHighContrast NOTIFY changed)
    Q_PROPERTY(bool pureBlack READ pureBlack WRITE setPureBlack NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency NOTIFY changed)
    Q_PROPERTY(int colorVision READ colorVision WRITE setColorVision NOTIFY changed)
    Q_PROPERTY(int themeMode READ themeMode WRITE setThemeMode NOTIFY changed)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY changed)
    Q_PROPERTY(
        bool platformHighContrast READ platformHighContrast WRITE setPlatformHighContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY motionChanged)
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsChanged)

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QVariantMap tokens READ tokens NOTIFY changed)
    Q_PROPERTY(QVariantMap scheme READ scheme NOTIFY changed)
    Q_PROPERTY(QVariantMap comp READ components NOTIFY changed)
    Q_PROPERTY(QVariantMap text READ text NOTIFY changed)
    Q_PROPERTY(QVariantList brandGradient READ brandGradient NOTIFY changed)

public:
    enum ThemeMode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(ThemeMode)
    enum ColorVision { Standard = 0, RedGreen = 1, BlueYellow = 2 };
    Q_ENUM(ColorVision)

    using Builder = std::function<QelThemeData(QelBrightness, const QelAppearance &)>;

    static QelTheme *instance();
    static QelTheme *create(QQmlEngine *engine, QJSEngine *js);
    // The app adds its colour tones to every theme through this.
    static void setBuilder(Builder builder);

    const QelAppearance &appearance() const { return m_appearance; }
    void setAppearance(const QelAppearance &appearance);
    QelThemeMode mode() const { return m_mode; }
    void setMode(QelThemeMode mode);
    const QelThemeData &current() const;
    const QelThemeData &theme(QelBrightness brightness, bool highContrast) const;

    QColor seed() const;
    void setSeed(const QColor &c);
    QColor bubble() const;
    void setBubble(const QColor &c);
    Q_INVOKABLE void clearBubble() { setBubble(QColor()); }
    bool highContrast() const { return m_appearance.highContrast; }
    void setHighContrast(bool on);
    bool pureBlack() const { return m_appearance.pureBlack; }
    void setPureBlack(bool on);
    bool reduceTransparency() const { return m_appearance.reduceTransparency; }
    void setReduceTransparency(bool on);
    int colorVision() const { return int(m_appearance.colorVision); }
    void setColorVision(int v);
    int themeMode() const { return int(m_mode); }
    void setThemeMode(int m);
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool on);
    bool platformHighContrast() const { return m_platformHighContrast; }
    void setPlatformHighContrast(bool on);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    bool hapticsEnabled() const { return m_haptics; }
    void setHapticsEnabled(bool on);

    bool dark() const;
    QVariantMap tokens() const { return m_tokens; }
    QVariantMap scheme() const { return m_scheme; }
    QVariantMap components() const { return m_components; }
    QVariantMap text() const { return m_text; }
    QVariantList brandGradient() const { return m_gradient; }

    // Token maps for previews drawn with another brightness or seed than the current theme.
    // seed and bubble: a colour or colour text; undefined keeps the current appearance's.
    Q_INVOKABLE QVariantMap deriveTokens(bool dark, const QVariant &seed, const QVariant &bubble) const;
    Q_INVOKABLE double contrastRatio(const QColor &a, const QColor &b) const;
    Q_INVOKABLE QColor ensureContrast(const QColor &colour, const QColor &background, double minimum) const;
    // Every kit animation takes its duration from here, so reduce-motion turns it off.
    Q_INVOKABLE int motionDuration(int ms) const;
    Q_INVOKABLE QColor readableOnBrand(const QColor &colour) const;
    // Haptics go through the platform hook only when enabled for the item; answers whether it played.
    Q_INVOKABLE bool hapticSelection(QQuickItem *item = nullptr);
    Q_INVOKABLE bool hapticImpact(QQuickItem *item = nullptr);
    static void setHapticHook(std::function<void(bool impact)> hook);

    static QVariantMap tokensMap(const QelTokens &t);

signals:
    void changed();
    void motionChanged();
    void hapticsChanged();

private:
    explicit QelTheme(QObject *parent = nullptr);
    void rebuild();

    QelAppearance m_appearance;
    QelThemeMode m_mode = QelThemeMode::System;
    bool m_systemDark = false;
    bool m_platformHighContrast = false;
    bool m_reduceMotion = false;
    bool m_haptics = true;
    QelThemeData m_light, m_dark, m_hcLight, m_hcDark;
    QVariantMap m_tokens, m_scheme, m_components, m_text;
    QVariantList m_gradient;
};

QColor qelQColor(QelArgb c);
QelArgb qelArgb(const QColor &c);

} // namespace velmora
