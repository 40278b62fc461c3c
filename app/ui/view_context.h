#pragma once

// What a C++ operation of a view needs of "its context": whether the view is still shown,
// where its dialogs and toasts go, its root navigator, and the texts of its locale.

#include <QObject>
#include <QPointer>
#include <memory>

namespace velmora {

class AppLocalizations;
class Navigator;
class Prompts;
class ProviderContainer;
class ScreenState;

class ViewContext {
public:
    ViewContext() = default;
    // `owner` is the view or its state; once it is destroyed the context is unmounted.
    ViewContext(QObject *owner, std::shared_ptr<Prompts> prompts, std::shared_ptr<Navigator> navigator);

    // The prompts and navigator of the state's container.
    static ViewContext of(ScreenState &state);
    static ViewContext of(ProviderContainer &container, QObject *owner);

    // The owner still exists (and, for a screen state, is not being torn down).
    bool mounted() const;
    QObject *owner() const { return m_owner; }
    // Null only in a context made without them; callers treat that as "nobody answers".
    Prompts *prompts() const { return m_prompts.get(); }
    Navigator *navigator() const { return m_navigator.get(); }
    const std::shared_ptr<Prompts> &sharedPrompts() const { return m_prompts; }
    const std::shared_ptr<Navigator> &sharedNavigator() const { return m_navigator; }
    // The application's current texts (there is one locale for every view).
    const AppLocalizations &localizations() const;

private:
    QPointer<QObject> m_owner;
    bool m_hadOwner = false;
    std::shared_ptr<Prompts> m_prompts;
    std::shared_ptr<Navigator> m_navigator;
};

} // namespace velmora
