#include "kestrio_ui/qel_theme.h"

#include "kestrio_ui/motion.h"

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
    return QColor::fromRgba(c);
}
QelArgb qelArgb(const QColor &c)
{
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

QelTheme::TonesMap &tonesMapper()
{
    static QelTheme::TonesMap m;
    return m;
}

template <typename M, typename V> QelAppearance::Changes change(M QelAppearance::Changes::*member, V value)
{
    QelAppearance::Changes c;
    c.*member = value;
    return c;
}

QVariantMap styleMap(const QelTextStyle &s)
{
    return {{QStringLiteral("size"), s.size},
            {QStringLiteral("weight"), s.weight},
            {QStringLiteral("letterSpacing"), s.letterSpacing},
            {QStringLiteral("lineHeight"), s.lineHeight > 0 ? s.lineHeight : 1.0},
            {QStringLiteral("color"), qelQColor(s.color)}};
}

QVariantList shadowList(const std::vector<QelShadow> &shadows)
{
    QVariantList out;
    for (const auto &s : shadows) {
        out.append(QVariantMap{{QStringLiteral("color"), qelQColor(s.color)},
                               {QStringLiteral("dx"), s.dx},
                               {QStringLiteral("dy"), s.dy},
                               {QStringLiteral("blur"), s.blur}});
    }
    return out;
}

QVariantList gradientList(const QelGradient &g)
{
    QVariantList out;
    for (const auto &s : g.stops)
        out.append(QVariantMap{{QStringLiteral("position"), s.position},
                               {QStringLiteral("color"), qelQColor(s.color)}});
    return out;
}

QVariantMap schemeMap(const QelColorScheme &s)
{
    QVariantMap m;
    auto put = [&m](const char *k, QelArgb c) { m.insert(QLatin1String(k), qelQColor(c)); };
    put("primary", s.primary);
    put("onPrimary", s.onPrimary);
    put("primaryContainer", s.primaryContainer);
    put("onPrimaryContainer", s.onPrimaryContainer);
    put("secondary", s.secondary);
    put("onSecondary", s.onSecondary);
    put("secondaryContainer", s.secondaryContainer);
    put("onSecondaryContainer", s.onSecondaryContainer);
    put("error", s.error);
    put("onError", s.onError);
    put("errorContainer", s.errorContainer);
    put("onErrorContainer", s.onErrorContainer);
    put("surface", s.surface);
    put("onSurface", s.onSurface);
    put("onSurfaceVariant", s.onSurfaceVariant);
    put("surfaceContainerLowest", s.surfaceContainerLowest);
    put("surfaceContainerLow", s.surfaceContainerLow);
    put("surfaceContainer", s.surfaceContainer);
    put("surfaceContainerHigh", s.surfaceContainerHigh);
    put("surfaceContainerHighest", s.surfaceContainerHighest);
    put("outline", s.outline);
    put("outlineVariant", s.outlineVariant);
    put("inverseSurface", s.inverseSurface);
    put("onInverseSurface", s.onInverseSurface);
    put("inversePrimary", s.inversePrimary);
    put("shadow", s.shadow);
    put("scrim", s.scrim);
    return m;
}

QVariantMap textMap(const QelTextTheme &t)
{
    return {{QStringLiteral("headlineLarge"), styleMap(t.headlineLarge)},
            {QStringLiteral("headlineMedium"), styleMap(t.headlineMedium)},
            {QStringLiteral("headlineSmall"), styleMap(t.headlineSmall)},
            {QStringLiteral("titleLarge"), styleMap(t.titleLarge)},
            {QStringLiteral("titleMedium"), styleMap(t.titleMedium)},
            {QStringLiteral("titleSmall"), styleMap(t.titleSmall)},
            {QStringLiteral("bodyLarge"), styleMap(t.bodyLarge)},
            {QStringLiteral("bodyMedium"), styleMap(t.bodyMedium)},
            {QStringLiteral("bodySmall"), styleMap(t.bodySmall)},
            {QStringLiteral("labelLarge"), styleMap(t.labelLarge)},
            {QStringLiteral("labelMedium"), styleMap(t.labelMedium)},
            {QStringLiteral("labelSmall"), styleMap(t.labelSmall)}};
}

QVariantMap componentMap(const QelComponentTheme &c)
{
    QVariantMap m;
    auto col = [&m](const char *k, QelArgb v) { m.insert(QLatin1String(k), qelQColor(v)); };
    auto num = [&m](const char *k, double v) { m.insert(QLatin1String(k), v); };
    auto sty = [&m](const char *k, const QelTextStyle &s) { m.insert(QLatin1String(k), styleMap(s)); };
    col("pageBackground", c.pageBackground);
    col("highlight", c.highlight);
    col("hover", c.hover);
    col("focus", c.focus);
    col("cursor", c.cursor);
    col("selection", c.selection);
    num("appBarHeight", c.appBarHeight);
    col("appBarBackground", c.appBarBackground);
    col("appBarBorder", c.appBarBorder);
    num("appBarBorderWidth", c.appBarBorderWidth);
    sty("appBarTitle", c.appBarTitle);
    num("navBarHeight", c.navBarHeight);
    col("navBarBackground", c.navBarBackground);
    col("navIndicator", c.navIndicator);
    sty("navLabel", c.navLabel);
    col("railBackground", c.railBackground);
    col("railSelectedIcon", c.railSelectedIcon);
    col("railIcon", c.railIcon);
    num("railIconSize", c.railIconSize);
    col("listIcon", c.listIcon);
    sty("listSubtitle", c.listSubtitle);
    sty("listTrailing", c.listTrailing);
    num("listInsetH", c.listInsetH);
    num("listInsetV", c.listInsetV);
    num("listLeadingGap", c.listLeadingGap);
    num("listMinLeadingWidth", c.listMinLeadingWidth);
    col("cardFill", c.cardFill);
    col("cardBorder", c.cardBorder);
    num("cardRadius", c.cardRadius);
    num("cardBorderWidth", c.cardBorderWidth);
    num("cardMarginV", c.cardMarginV);
    col("fieldFill", c.fieldFill);
    col("fieldBorder", c.fieldBorder);
    col("fieldFocusedBorder", c.fieldFocusedBorder);
    col("fieldErrorBorder", c.fieldErrorBorder);
    col("fieldFocusedErrorBorder", c.fieldFocusedErrorBorder);
    num("fieldRadius", c.fieldRadius);
    num("fieldInsetH", c.fieldInsetH);
    num("fieldInsetV", c.fieldInsetV);
    num("fieldBorderWidth", c.fieldBorderWidth);
    num("fieldFocusedBorderWidth", c.fieldFocusedBorderWidth);
    num("fieldErrorBorderWidth", c.fieldErrorBorderWidth);
    num("filledButtonHeight", c.filledButtonHeight);
    num("buttonRadius", c.buttonRadius);
    num("outlinedButtonHeight", c.outlinedButtonHeight);
    num("outlinedBorderWidth", c.outlinedBorderWidth);
    col("outlinedBorder", c.outlinedBorder);
    sty("filledButtonText", c.filledButtonText);
    sty("outlinedButtonText", c.outlinedButtonText);
    col("chipBorder", c.chipBorder);
    num("chipRadius", c.chipRadius);
    num("chipBorderWidth", c.chipBorderWidth);
    col("divider", c.divider);
    num("dividerThickness", c.dividerThickness);
    col("sheetFill", c.sheetFill);
    col("sheetHandle", c.sheetHandle);
    num("sheetRadius", c.sheetRadius);
    col("dialogFill", c.dialogFill);
    col("dialogBorder", c.dialogBorder);
    num("dialogRadius", c.dialogRadius);
    num("dialogBorderWidth", c.dialogBorderWidth);
    sty("dialogTitle", c.dialogTitle);
    sty("dialogContent", c.dialogContent);
    col("menuFill", c.menuFill);
    col("menuBorder", c.menuBorder);
    col("menuShadow", c.menuShadow);
    num("menuRadius", c.menuRadius);
    num("menuBorderWidth", c.menuBorderWidth);
    num("menuElevation", c.menuElevation);
    sty("menuText", c.menuText);
    num("snackRadius", c.snackRadius);
    col("tabIndicator", c.tabIndicator);
    col("tabSelectedLabel", c.tabSelectedLabel);
    col("tabLabel", c.tabLabel);
    col("tabDivider", c.tabDivider);
    col("expansionIcon", c.expansionIcon);
    col("expansionTitle", c.expansionTitle);
    col("tooltipFill", c.tooltipFill);
    num("tooltipRadius", c.tooltipRadius);
    sty("tooltipText", c.tooltipText);
    col("pickerFill", c.pickerFill);
    col("pickerBorder", c.pickerBorder);
    num("pickerRadius", c.pickerRadius);
    num("pickerBorderWidth", c.pickerBorderWidth);
    num("sliderTrackHeight", c.sliderTrackHeight);
    col("sliderOverlay", c.sliderOverlay);
    col("badgeFill", c.badgeFill);
    col("badgeText", c.badgeText);
    return m;
}

} // namespace

QVariantMap QelTheme::tokensMap(const QelTokens &t)
{
    QVariantMap m;
    auto put = [&m](const char *k, QelArgb c) { m.insert(QLatin1String(k), qelQColor(c)); };
    put("background", t.background);
    put("surface", t.surface);
    put("glass", t.glass);
    put("glassBorder", t.glassBorder);
    put("hairline", t.hairline);
    put("accent", t.accent);
    put("onAccent", t.onAccent);
    put("raised", t.raised);
    put("ink", t.ink);
    put("danger", t.danger);
    put("success", t.success);
    put("warning", t.warning);
    put("inkSecondary", t.inkSecondary);
    put("inkTertiary", t.inkTertiary);
    put("accentSoft", t.accentSoft);
    QVariantList pairs;
    for (const auto &p : t.tonePairs)
        pairs.append(QVariantMap{{QStringLiteral("background"), qelQColor(p.first)},
                                 {QStringLiteral("foreground"), qelQColor(p.second)}});
    m.insert(QStringLiteral("tonePairs"), pairs);
    m.insert(QStringLiteral("cardShadow"), shadowList(t.cardShadow));
    m.insert(QStringLiteral("overlayShadow"), shadowList(t.overlayShadow));
    m.insert(QStringLiteral("solid"), t.solid);
    m.insert(QStringLiteral("dark"), t.isDark());
    return m;
}

QelTheme::QelTheme(QObject *parent) : QObject(parent)
{
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::Linear);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_fade->state() != QAbstractAnimation::Stopped)
            showFrame(v.toDouble());
    });
    connect(m_fade, &QAbstractAnimation::finished, this, &QelTheme::finishFade);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_systemDark = app->palette().color(QPalette::Window).lightness() < 128;
    rebuild();
}

QelTheme *QelTheme::instance()
{
    static QelTheme *theme = [] {
        auto *t = new QelTheme;
        if (QCoreApplication::instance())
            t->moveToThread(QCoreApplication::instance()->thread());
        return t;
    }();
    return theme;
}

QelTheme *QelTheme::create(QQmlEngine *engine, QJSEngine *)
{
    static QPointer<QQmlEngine> owner;
    QelTheme *theme = instance();
    if (engine->thread() != theme->thread()) {
        qWarning("QelTheme: refused an engine on a foreign thread");
        return nullptr;
    }
    if (owner && owner != engine)
        qWarning("QelTheme: a second QML engine shares the one theme");
    owner = engine;
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void QelTheme::setBuilder(Builder b, TonesMap tones)
{
    builder() = std::move(b);
    tonesMapper() = std::move(tones);
    // Installed once at start-up: nothing on screen to fade from.
    instance()->rebuild(false);
}

void QelTheme::setAppearance(const QelAppearance &a)
{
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
    return m_mode == QelThemeMode::Dark || (m_mode == QelThemeMode::System && m_systemDark);
}

QColor QelTheme::seed() const
{
    return qelQColor(m_appearance.seed);
}

void QelTheme::setSeed(const QColor &c)
{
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
        m_fade->stop();
        m_hasShown = true;
        m_shown = std::move(target);
        m_fadeTo = m_shown;
        emit changed();
        if (wasFading)
            emit fadingChanged();
        return;
    }
    const bool wasFading = fading();
    if (wasFading && target.sameLook(m_fadeTo)) {
        m_fadeTo = std::move(target); // same look: the running fade carries on
        emit changed();
        return;
    }
    // A change during a fade starts the next one from the frame on screen.
    m_fade->stop();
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
    return tokens == o.tokens && scheme == o.scheme && components == o.components && text == o.text &&
           tones == o.tones && gradient == o.gradient;
}

QelTheme::Shown QelTheme::shownOf(const QelThemeData &t) const
{
    Shown s;
    s.extensions = t.extensions;
    const QelTokens &tokens = QelTokens::of(t);
    s.tokens = tokensMap(tokens);
    s.scheme = schemeMap(t.scheme);
    s.components = componentMap(t.components);
    s.text = textMap(t.text);
    s.gradient = gradientList(tokens.brandGradient());
    if (tonesMapper())
        s.tones = tonesMapper()(s.extensions);
    return s;
}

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
        if (from && to && typeid(*from) == typeid(*to))
            mixed = from->lerpExtension(to.get(), t);
        if (!mixed)
            mixed = (from && t < 0.5) ? a.extensions[i] : to;
        s.extensions.push_back(std::move(mixed));
    }
    const QelTokens *tokens = nullptr;
    for (const auto &e : s.extensions) {
        if ((tokens = dynamic_cast<const QelTokens *>(e.get())))
            break;
    }
    s.tokens = tokens ? tokensMap(*tokens) : qelLerpVariant(a.tokens, b.tokens, t).toMap();
    s.scheme = qelLerpVariant(a.scheme, b.scheme, t).toMap();
    s.components = qelLerpVariant(a.components, b.components, t).toMap();
    s.text = qelLerpVariant(a.text, b.text, t).toMap();
    s.gradient = qelLerpVariant(a.gradient, b.gradient, t).toList();
    s.tones = tonesMapper() ? tonesMapper()(s.extensions) : QVariantMap();
    m_shown = std::move(s);
    emit changed();
}

void QelTheme::finishFade()
{
    m_shown = m_fadeTo;
    emit changed();
    emit fadingChanged();
}

QVariant qelLerpVariant(const QVariant &a, const QVariant &b, double t)
{
    const int ta = a.typeId();
    const int tb = b.typeId();
    const bool snapToB = std::isnan(t) || t >= 0.5;
    if (ta == QMetaType::QColor && tb == QMetaType::QColor)
        return qelQColor(qelcolor::lerp(qelArgb(a.value<QColor>()), qelArgb(b.value<QColor>()), t));
    if (ta == QMetaType::QVariantMap && tb == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap();
        QVariantMap out = b.toMap();
        for (auto it = out.begin(); it != out.end(); ++it) {
            const auto found = ma.constFind(it.key());
            if (found != ma.constEnd())
                it.value() = qelLerpVariant(found.value(), it.value(), t);
        }
        return out;
    }
    if (ta == QMetaType::QVariantList && tb == QMetaType::QVariantList) {
        const QVariantList la = a.toList();
        QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return snapToB ? b : a;
        for (qsizetype i = 0; i < lb.size(); ++i)
            lb[i] = qelLerpVariant(la[i], lb[i], t);
        return lb;
    }
    if (ta == QMetaType::Double && tb == QMetaType::Double && !std::isnan(t))
        return a.toDouble() + (b.toDouble() - a.toDouble()) * t;
    if (ta == QMetaType::Int && tb == QMetaType::Int && !std::isnan(t))
        return int(std::lround(a.toInt() + (b.toInt() - a.toInt()) * t));
    return snapToB ? b : a;
}

namespace {
QColor toColor(const QVariant &v)
{
    if (v.typeId() == QMetaType::QColor)
        return v.value<QColor>();
    if (v.typeId() == QMetaType::QString)
        return QColor::fromString(v.toString());
    return {};
}
} // namespace

QVariantMap QelTheme::deriveTokens(bool dark, const QVariant &seedValue, const QVariant &bubbleValue) const
{
    const QColor seed = toColor(seedValue);
    const QColor bubble = toColor(bubbleValue);
    QelAppearance a = m_appearance;
    if (seed.isValid())
        a.seed = qelArgb(seed);
    if (bubble.isValid())
        a.bubble = qelArgb(bubble);
    return tokensMap(QelTokens::derive(dark ? QelBrightness::Dark : QelBrightness::Light, a));
}

double QelTheme::contrastRatio(const QColor &a, const QColor &b) const
{
    return velmora::contrastRatio(qelArgb(a), qelArgb(b));
}

QColor QelTheme::ensureContrast(const QColor &colour, const QColor &background, double minimum) const
{
    return qelQColor(velmora::ensureContrast(qelArgb(colour), qelArgb(background), minimum));
}

int QelTheme::motionDuration(int ms) const
{
    return m_reduceMotion ? 0 : ms;
}

QColor QelTheme::readableOnBrand(const QColor &colour) const
{
    return qelQColor(QelTokens::of(current()).readableOnBrand(qelArgb(colour)));
}

namespace {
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
