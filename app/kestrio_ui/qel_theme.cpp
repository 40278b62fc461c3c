/*
 * Turns the appearance, the light or dark mode and the platform's contrast setting into four
 * prebuilt themes and shows the one those settings pick. Setters of a theme input end in
 * rebuild(), which either swaps the shown values at once or starts a fade. While a fade runs, the
 * animation hands showFrame() a fraction from 0 to 1, and finishFade() puts the exact target in
 * place. QML reads the shown values, which may be mixed; current() answers with the target from
 * the start.
 */
#include "kestrio_ui/qel_theme.h"

#include "kestrio_ui/motion.h"
#include "kestrio_ui/logging.h"
#include "l10n/qml_singleton.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QThread>
#include <QVariantAnimation>

#include <cmath>
#include <typeinfo>

namespace velmora {

QColor qelQColor(QelArgb c)
{
    // fromRgba() keeps the alpha byte; the QColor constructor that takes the same number would
    // drop it.
    return QColor::fromRgba(c);
}
QelArgb qelArgb(const QColor &c)
{
    // An invalid colour comes out as opaque black (0xff000000), so setSeed() and setBubble() test
    // isValid() first.
    return c.rgba();
}

namespace {

QelTheme::Builder &builder()
{
    static QelTheme::Builder b = [](QelBrightness brightness, const QelAppearance &appearance) {
        return qelThemeData(appearance, brightness, {}, QelTokens::derive(brightness, appearance));
    };
    return b;
}

// Makes a change set with a single field filled in, for copyWith() to apply to the current
// appearance.
template <typename M, typename V> QelAppearance::Changes change(M QelAppearance::Changes::*member, V value)
{
    QelAppearance::Changes c;
    c.*member = value;
    return c;
}

} // namespace

QelTheme::QelTheme(QObject *parent) : QObject(parent)
{
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::Linear);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // A stopped animation can report a value too, for instance when its duration is set; only
        // a fade in progress may replace what is shown.
        if (m_fade->state() != QAbstractAnimation::Stopped)
            showFrame(v.toDouble());
    });
    connect(m_fade, &QAbstractAnimation::finished, this, &QelTheme::finishFade);
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and 128 as light.
    // This must come before rebuild(), which needs it to pick the theme in System mode. Without a
    // QGuiApplication the light default stands.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_systemDark = app->palette().color(QPalette::Window).lightness() < 128;
    rebuild();
}

QelTheme *QelTheme::instance()
{
    static QelTheme *theme = [] {
        // Never deleted. The fade animation is its child and moves to the application's thread
        // with it; if no application exists yet, both stay on the calling thread.
        auto *t = new QelTheme;
        if (QCoreApplication::instance())
            t->moveToThread(QCoreApplication::instance()->thread());
        return t;
    }();
    return theme;
}

QelTheme *QelTheme::create(QQmlEngine *engine, QJSEngine *)
{
    // Static, so one gate judges every engine that asks. After a refusal QML gets null instead of
    // the shared object.
    static QmlSingletonGate gate;
    QelTheme *theme = instance();
    return gate.admit(theme, engine, "QelTheme", lcKit()) ? theme : nullptr;
}

void QelTheme::setBuilder(Builder b)
{
    // Stored before instance() is called: if that call creates the theme, its constructor already
    // builds with the new function. It must be callable, since rebuild() invokes it without a
    // test.
    builder() = std::move(b);
    // Installed once at start-up: nothing on screen to fade from.
    instance()->rebuild(false);
}

void QelTheme::setAppearance(const QelAppearance &a)
{
    // The seed, the bubble and the appearance switches all pass through here, so this one test
    // spares them four builds and a changed() signal when nothing differs.
    if (a == m_appearance)
        return;
    m_appearance = a;
    rebuild();
}

void QelTheme::setMode(QelThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    rebuild();
}

const QelThemeData &QelTheme::current() const
{
    // The platform setting chooses between the normal and high-contrast pairs; the user's own
    // highContrast is already part of the input to both.
    return theme(dark() ? QelBrightness::Dark : QelBrightness::Light, m_platformHighContrast);
}

const QelThemeData &QelTheme::theme(QelBrightness b, bool hc) const
{
    if (b == QelBrightness::Dark)
        return hc ? m_hcDark : m_dark;
    return hc ? m_hcLight : m_light;
}

bool QelTheme::dark() const
{
    // The system setting counts only in System mode: Light stays light on a dark desktop.
    return m_mode == QelThemeMode::Dark || (m_mode == QelThemeMode::System && m_systemDark);
}

QColor QelTheme::seed() const
{
    return qelQColor(m_appearance.seed);
}

void QelTheme::setSeed(const QColor &c)
{
    // An invalid colour leaves the seed as it was, whereas in setBubble() it removes the bubble
    // colour.
    if (c.isValid())
        setAppearance(m_appearance.copyWith(change(&QelAppearance::Changes::seed, qelArgb(c))));
}

QColor QelTheme::bubble() const
{
    return m_appearance.bubble ? qelQColor(*m_appearance.bubble) : QColor();
}

void QelTheme::setBubble(const QColor &c)
{
    setAppearance(c.isValid() ? m_appearance.copyWith(change(&QelAppearance::Changes::bubble, qelArgb(c)))
                              : m_appearance.copyWith(change(&QelAppearance::Changes::clearBubble, true)));
}

void QelTheme::setHighContrast(bool on)
{
    setAppearance(m_appearance.copyWith(change(&QelAppearance::Changes::highContrast, on)));
}
void QelTheme::setPureBlack(bool on)
{
    setAppearance(m_appearance.copyWith(change(&QelAppearance::Changes::pureBlack, on)));
}
void QelTheme::setReduceTransparency(bool on)
{
    setAppearance(m_appearance.copyWith(change(&QelAppearance::Changes::reduceTransparency, on)));
}

void QelTheme::setColorVision(int v)
{
    // Numbers outside 0 to 2 are ignored, so the cast is never given one that ColorVision does not
    // list.
    if (v >= 0 && v <= 2)
        setAppearance(m_appearance.copyWith(change(&QelAppearance::Changes::colorVision, QelColorVision(v))));
}

void QelTheme::setThemeMode(int m)
{
    if (m >= 0 && m <= 2)
        setMode(QelThemeMode(m));
}

void QelTheme::setSystemDark(bool on)
{
    if (on == m_systemDark)
        return;
    m_systemDark = on;
    rebuild();
}

void QelTheme::setPlatformHighContrast(bool on)
{
    if (on == m_platformHighContrast)
        return;
    m_platformHighContrast = on;
    rebuild();
}

void QelTheme::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    // Jumping to the end makes the animation finish and run finishFade(). A plain stop() midway
    // emits no finished() and would leave a half-mixed frame on screen.
    if (on && fading())
        m_fade->setCurrentTime(m_fade->duration()); // jumps to the end
    emit motionChanged();
}

void QelTheme::setHapticsEnabled(bool on)
{
    if (on == m_haptics)
        return;
    m_haptics = on;
    emit hapticsChanged();
}

void QelTheme::rebuild(bool animate)
{
    // Only highContrast is forced on here; if the user has it on already, both pairs are built
    // from equal input.
    const QelAppearance hc = m_appearance.copyWith(change(&QelAppearance::Changes::highContrast, true));
    m_light = builder()(QelBrightness::Light, m_appearance);
    m_dark = builder()(QelBrightness::Dark, m_appearance);
    m_hcLight = builder()(QelBrightness::Light, hc);
    m_hcDark = builder()(QelBrightness::Dark, hc);
    Shown target = shownOf(current());
    const int ms = animate ? motionDuration(kFadeMs) : 0;
    if (!m_hasShown || ms <= 0 || target.sameLook(m_shown)) {
        // Nothing to fade: the first theme, reduced motion, or only other fields changed.
        const bool wasFading = fading();
        // Stopping midway does not run finishFade(), which is why fadingChanged() has to be sent
        // from here.
        m_fade->stop();
        m_hasShown = true;
        m_shown = std::move(target);
        m_fadeTo = m_shown;
        // Needed even when the look is the same, because this signal also announces inputs such as
        // seed and themeMode.
        emit changed();
        if (wasFading)
            emit fadingChanged();
        return;
    }
    const bool wasFading = fading();
    if (wasFading && target.sameLook(m_fadeTo)) {
        // The extensions may still differ, so the target is replaced and later frames mix towards
        // the new ones.
        m_fadeTo = std::move(target); // same look: the running fade carries on
        emit changed();
        return;
    }
    // A change during a fade starts the next one from the frame on screen.
    m_fade->stop();
    // Both ends are set before start(), which can report its first value, and so call showFrame(),
    // right away.
    m_fadeFrom = m_shown;
    m_fadeTo = std::move(target);
    m_fade->setDuration(ms);
    m_fade->start();
    emit changed();
    if (!wasFading)
        emit fadingChanged();
}

bool QelTheme::fading() const
{
    return m_fade->state() != QAbstractAnimation::Stopped;
}

QAbstractAnimation *QelTheme::fadeAnimation() const
{
    return m_fade;
}

bool QelTheme::Shown::sameLook(const Shown &o) const
{
    // Extensions are not compared, so a theme that differs only in them is swapped in without a
    // fade.
    return tokens == o.tokens && scheme == o.scheme && components == o.components && text == o.text &&
           gradient == o.gradient;
}

QelTheme::Shown QelTheme::shownOf(const QelThemeData &t) const
{
    Shown s;
    s.extensions = t.extensions;
    const QelTokens &tokens = QelTokens::of(t);
    s.tokens = QelTokensValue::from(tokens);
    s.scheme = QelSchemeValue::from(t.scheme);
    s.components = QelComponentsValue::from(t.components);
    s.text = QelTextThemeValue::from(t.text);
    s.gradient = QelGradientStopValue::listFrom(tokens.brandGradient());
    return s;
}

// Builds the frame aside and moves it in at the end, so m_shown is complete when changed() goes
// out. At t = 0 it matches the old look, at 1 the new one.
void QelTheme::showFrame(double t)
{
    const Shown &a = m_fadeFrom;
    const Shown &b = m_fadeTo;
    Shown s;
    // Extensions pair up by position; the tokens stay first.
    for (std::size_t i = 0; i < b.extensions.size(); ++i) {
        const auto &to = b.extensions[i];
        const auto *from = i < a.extensions.size() ? a.extensions[i].get() : nullptr;
        std::shared_ptr<const QelThemeExtension> mixed;
        // Only objects of the same concrete type are mixed. Any other pair switches halfway: the
        // old one at t = 0.4, the new one from 0.5. An entry without a counterpart in the old list
        // shows from the first frame, and surplus old entries are dropped.
        if (from && to && typeid(*from) == typeid(*to))
            mixed = from->lerpExtension(to.get(), t);
        if (!mixed)
            mixed = (from && t < 0.5) ? a.extensions[i] : to;
        s.extensions.push_back(std::move(mixed));
    }
    const QelTokens *tokens = nullptr;
    // Looked up in the mixed list, so the typed tokens agree with the extensions of the same
    // frame.
    for (const auto &e : s.extensions) {
        if ((tokens = dynamic_cast<const QelTokens *>(e.get())))
            break;
    }
    s.tokens = tokens ? QelTokensValue::from(*tokens) : (t < 0.5 ? a.tokens : b.tokens);
    s.scheme = qelLerp(a.scheme, b.scheme, t);
    s.components = qelLerp(a.components, b.components, t);
    s.text = qelLerp(a.text, b.text, t);
    // Stops are mixed one to one, which needs equal counts; going from two stops to three switches
    // the whole gradient at the halfway point.
    if (a.gradient.size() == b.gradient.size()) {
        for (qsizetype i = 0; i < b.gradient.size(); ++i)
            s.gradient.append(qelLerp(a.gradient[i], b.gradient[i], t));
    } else {
        s.gradient = t < 0.5 ? a.gradient : b.gradient;
    }
    m_shown = std::move(s);
    emit changed();
}

void QelTheme::finishFade()
{
    // Puts the target itself in place of the last mixed frame. The animation has already stopped
    // by now, so whoever reads fading() on the signal gets false.
    m_shown = m_fadeTo;
    emit changed();
    emit fadingChanged();
}

double QelTheme::contrastRatio(const QColor &a, const QColor &b) const
{
    return velmora::contrastRatio(qelArgb(a), qelArgb(b));
}

QColor QelTheme::ensureContrast(const QColor &colour, const QColor &background, double minimum) const
{
    return qelQColor(velmora::ensureContrast(qelArgb(colour), qelArgb(background), minimum));
}

QColor QelTheme::readableOnBrand(const QColor &colour) const
{
    // Answers for the theme being faded to, not for the frame on screen.
    return qelQColor(QelTokens::of(current()).readableOnBrand(qelArgb(colour)));
}

namespace {
// The default that does nothing lets the haptic methods call the hook without testing for an empty
// one.
std::function<void(bool)> &hapticHook()
{
    // Desktop hardware has no haptics; the platform layer may install one.
    static std::function<void(bool)> hook = [](bool) {};
    return hook;
}
} // namespace

void QelTheme::setHapticHook(std::function<void(bool impact)> hook)
{
    hapticHook() = std::move(hook);
}

// True means the hook was called, even if it is the default. The hook receives false for a
// selection and true for an impact.
bool QelTheme::hapticSelection(QQuickItem *item)
{
    if (!m_haptics || !QelHapticsScope::enabledOf(item))
        return false;
    hapticHook()(false);
    return true;
}

bool QelTheme::hapticImpact(QQuickItem *item)
{
    if (!m_haptics || !QelHapticsScope::enabledOf(item))
        return false;
    hapticHook()(true);
    return true;
}

} // namespace velmora
