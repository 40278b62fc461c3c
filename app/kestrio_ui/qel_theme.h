/*
 * Holds the theme state QML binds to and the C++ entry points that change it. Inputs (appearance,
 * mode, system darkness, platform contrast) are kept apart from outputs, which are read from one
 * snapshot of the frame on screen. A changed input rebuilds all four themes, after which changed()
 * announces both sides, and again for each frame of a cross-fade. Motion and haptics settings have
 * signals of their own and rebuild nothing.
 */
#pragma once

// The one theme QML reads: four themes (light, dark and their high-contrast forms) rebuilt from the
// appearance, with the current one exposed as typed values for the kit and its style.

#include "kestrio_ui/appearance_prefs.h"
#include "kestrio_ui/appearance_value.h"
#include "kestrio_ui/theme.h"
#include "kestrio_ui/theme_values.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QQuickItem;
class QJSEngine;
class QVariantAnimation;
class QAbstractAnimation;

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
    Q_PROPERTY(velmora::QelAppearanceValue appearance READ appearanceValue WRITE setAppearanceValue NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY motionChanged)
    // Every kit animation takes its length from motion.duration(ms).
    Q_PROPERTY(velmora::QelMotion motion READ motion NOTIFY motionChanged)
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsChanged)

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(velmora::QelTokensValue tokens READ tokens NOTIFY changed)
    Q_PROPERTY(velmora::QelSchemeValue scheme READ scheme NOTIFY changed)
    Q_PROPERTY(velmora::QelComponentsValue comp READ components NOTIFY changed)
    Q_PROPERTY(velmora::QelTextThemeValue text READ text NOTIFY changed)
    Q_PROPERTY(QList<velmora::QelGradientStopValue> brandGradient READ brandGradient NOTIFY changed)
    // True while a theme change cross-fades.
    Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)

public:
    // QML passes these numbers as themeMode. setThemeMode() casts them straight to QelThemeMode,
    // so both enums must number their modes alike.
    enum ThemeMode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(ThemeMode)
    enum ColorVision { Standard = 0, RedGreen = 1, BlueYellow = 2 };
    Q_ENUM(ColorVision)

    using Builder = std::function<QelThemeData(QelBrightness, const QelAppearance &)>;
    // A change of the shown theme cross-fades over this long, linearly.
    static constexpr int kFadeMs = 200;

    // The first call creates the theme and reads the system's darkness from the application
    // palette, so the application should exist by then.
    static QelTheme *instance();
    // The QML engine calls this to obtain the singleton instead of constructing one.
    static QelTheme *create(QQmlEngine *engine, QJSEngine *js);
    // The app adds its colour tones to every theme through this.
    static void setBuilder(Builder builder);

    const QelAppearance &appearance() const { return m_appearance; }
    void setAppearance(const QelAppearance &appearance);
    QelAppearanceValue appearanceValue() const { return QelAppearanceValue::from(m_appearance); }
    void setAppearanceValue(const QelAppearanceValue &value) { setAppearance(value.toAppearance()); }
    QelThemeMode mode() const { return m_mode; }
    void setMode(QelThemeMode mode);
    // Refers to a member that the next rebuild overwrites; copy whatever must outlast a settings
    // change.
    const QelThemeData &current() const;
    // Any of the four can be asked for, shown or not: theme(QelBrightness::Dark, false) works
    // while a light theme is on screen.
    const QelThemeData &theme(QelBrightness brightness, bool highContrast) const;

    QColor seed() const;
    void setSeed(const QColor &c);
    QColor bubble() const;
    void setBubble(const QColor &c);
    // An invalid colour stands for no bubble, and the property reads back as invalid afterwards.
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
    // The palette is read only at construction, so a later change of the desktop's scheme has to
    // be passed in here.
    void setSystemDark(bool on);
    bool platformHighContrast() const { return m_platformHighContrast; }
    // Kept outside the appearance, so following the platform leaves the user's own highContrast
    // value untouched.
    void setPlatformHighContrast(bool on);
    bool reduceMotion() const { return m_reduceMotion; }
    // Turning this on ends a running fade at once; turning it off matters only for later changes.
    void setReduceMotion(bool on);
    QelMotion motion() const { return {m_reduceMotion}; }
    bool hapticsEnabled() const { return m_haptics; }
    void setHapticsEnabled(bool on);

    bool dark() const;
    // This getter and the ones down to brandGradient() read the frame on screen, so halfway
    // through a fade they return mixed values.
    QelTokensValue tokens() const { return m_shown.tokens; }
    QelSchemeValue scheme() const { return m_shown.scheme; }
    QelComponentsValue components() const { return m_shown.components; }
    QelTextThemeValue text() const { return m_shown.text; }
    QList<QelGradientStopValue> brandGradient() const { return m_shown.gradient; }
    // Derived from the animation's state, so there is no separate flag to keep in step.
    bool fading() const;
    // The running cross-fade (tests drive it by hand).
    QAbstractAnimation *fadeAnimation() const;
    // The extensions as shown this frame: interpolated while fading, else the current theme's.
    const std::vector<std::shared_ptr<const QelThemeExtension>> &shownExtensions() const
    {
        // Each fade step replaces this list; a caller that keeps it longer needs a copy, which
        // also keeps the extensions alive.
        return m_shown.extensions;
    }

    Q_INVOKABLE double contrastRatio(const QColor &a, const QColor &b) const;
    Q_INVOKABLE QColor ensureContrast(const QColor &colour, const QColor &background, double minimum) const;
    // The C++ side of motion.duration(ms).
    int motionDuration(int ms) const { return motion().duration(ms); }
    Q_INVOKABLE QColor readableOnBrand(const QColor &colour) const;
    // Haptics go through the platform hook only when enabled for the item; answers whether it played.
    Q_INVOKABLE bool hapticSelection(QQuickItem *item = nullptr);
    Q_INVOKABLE bool hapticImpact(QQuickItem *item = nullptr);
    // The hook is shared by the whole process and can be set before the theme exists. It must not
    // be empty.
    static void setHapticHook(std::function<void(bool impact)> hook);

signals:
    // Sent by every rebuild, even one that leaves the look alone, and for every fade frame, so
    // connected slots should be quick.
    void changed();
    // Sent when fading begins, ends or is cut short, but not when one fade takes over from
    // another.
    void fadingChanged();
    void motionChanged();
    void hapticsChanged();

private:
    // What QML reads of one theme.
    struct Shown {
        // Shared and read-only, so a snapshot can hold a theme's own objects without copying them.
        std::vector<std::shared_ptr<const QelThemeExtension>> extensions;
        QelTokensValue tokens;
        QelSchemeValue scheme;
        QelComponentsValue components;
        QelTextThemeValue text;
        QList<QelGradientStopValue> gradient;
        bool sameLook(const Shown &other) const;
    };

    // Private, so instance() stays the only place that creates one.
    explicit QelTheme(QObject *parent = nullptr);
    // With animate false the theme is swapped at once, and a fade already running is stopped.
    void rebuild(bool animate = true);
    Shown shownOf(const QelThemeData &theme) const;
    void showFrame(double t);
    void finishFade();

    QelAppearance m_appearance;
    QelThemeMode m_mode = QelThemeMode::System;
    bool m_systemDark = false;
    bool m_platformHighContrast = false;
    bool m_reduceMotion = false;
    bool m_haptics = true;
    // Always rebuilt together, so none of them lags behind m_appearance.
    QelThemeData m_light, m_dark, m_hcLight, m_hcDark;
    // Outside a fade m_shown equals m_fadeTo. During one it is a mix of m_fadeFrom and m_fadeTo.
    Shown m_shown, m_fadeFrom, m_fadeTo;
    // False until the constructor's rebuild, so nothing ever fades in from the empty default
    // values.
    bool m_hasShown = false;
    // Owned through its QObject parent. It supplies only the fraction; showFrame() does the
    // mixing.
    QVariantAnimation *m_fade = nullptr;
};

QColor qelQColor(QelArgb c);
// Stores 8 bits per channel, so a QColor with finer values is not restored exactly by a round
// trip.
QelArgb qelArgb(const QColor &c);

} // namespace velmora
