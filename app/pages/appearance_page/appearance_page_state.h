#pragma once

// The appearance and font size pages: the settings as the kit's appearance section and the
// font steps want them, and what their answers change.

#include "kestrio_ui/appearance_value.h"
#include "kestrio_ui/choice_value.h"
#include "ui/bubbles/bubble_content.h"
#include "ui/page_state.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class SettingsController;
class ViewContext;

// The font size row's value: "标准" / "Standard" at the standard step, else nothing.
QString fontSizeRowValue(int fontStep, bool chinese);

// Asks (not as a danger) and on confirmation restores the default theme colour and reading
// options. True when reset.
QCoro::Task<bool> runResetAppearance(ViewContext context, std::shared_ptr<SettingsController> settings);

class AppearancePageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::QelAppearanceValue appearance READ appearance NOTIFY changed)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QColor customColor READ customColor NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool boldText READ boldText NOTIFY changed)
    Q_PROPERTY(bool haptics READ haptics NOTIFY changed)
    Q_PROPERTY(QString fontSizeValue READ fontSizeValue NOTIFY changed)
    // The palettes' names in the app's language: the palette id as value, the name as label.
    Q_PROPERTY(QList<velmora::ChoiceValue> paletteNames READ paletteNames NOTIFY changed)
public:
    explicit AppearancePageState(QObject *parent = nullptr);
    explicit AppearancePageState(ProviderContainer &container, QObject *parent = nullptr);

    QelAppearanceValue appearance() const;
    int themeMode() const;
    QColor customColor() const;
    bool reduceMotion() const;
    bool boldText() const;
    bool haptics() const;
    QString fontSizeValue() const;
    ChoiceList paletteNames() const;

    // The section's answer: a new seed, bubble colour or display option.
    Q_INVOKABLE void changeAppearance(const velmora::QelAppearanceValue &next);
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void setReduceMotion(bool on);
    Q_INVOKABLE void setBoldText(bool on);
    Q_INVOKABLE void setHaptics(bool on);
    Q_INVOKABLE void openFontSize();
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

private:
    void start();
    std::shared_ptr<SettingsController> settings() const;
};

class FontSizePageState : public PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int fontStep READ fontStep NOTIFY changed)
    // The own side of the preview: the signed-in user (id 1 when nobody is known).
    Q_PROPERTY(qint64 userId READ userId NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString userAvatar READ userAvatar NOTIFY changed)
    Q_PROPERTY(QList<velmora::BubbleContent> samples READ samples NOTIFY changed)
public:
    explicit FontSizePageState(QObject *parent = nullptr);
    explicit FontSizePageState(ProviderContainer &container, QObject *parent = nullptr);

    int fontStep() const { return m_step; }
    qint64 userId() const { return m_userId; }
    QString userName() const { return m_userName; }
    QString userAvatar() const { return m_userAvatar; }

    // The same step again writes nothing.
    Q_INVOKABLE void setFontStep(int step);
    // The three sample messages of the preview (1 to 3), drawn by the real message rows:
    // delivered text entries "font-1" … "font-3", the second one the user's own.
    static ChatEntry sampleEntry(int n, bool chinese, qint64 userId);
    QList<BubbleContent> samples() const;

Q_SIGNALS:
    void changed();

private:
    void start();

    int m_step = 1;
    qint64 m_userId = 1;
    QString m_userName;
    QString m_userAvatar;
};

} // namespace velmora
