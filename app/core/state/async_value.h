#pragma once

// The state of an asynchronous value: loading, data or error. A reload keeps the previous
// data (and error) so a screen can go on showing what it had while the new load runs.

#include <QString>
#include <concepts>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace velmora {

// The text form of a caught failure: `what()` of a standard exception, else a fixed text.
QString exceptionText(const std::exception_ptr &error);

template <typename T> class AsyncValue {
public:
    using value_type = T;

    // A fresh value is loading.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_value.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        return v;
    }

    // Runs the task and gives its result as data or its failure as error.
    template <typename F> static QCoro::Task<AsyncValue> guard(F fn)
    {
        try {
            co_return data(co_await fn());
        } catch (...) {
            co_return error(std::current_exception());
        }
    }
    static QCoro::Task<AsyncValue> guard(QCoro::Task<T> task)
    {
        try {
            co_return data(co_await std::move(task));
        } catch (...) {
            co_return error(std::current_exception());
        }
    }

    bool isLoading() const { return m_loading; }
    // Loading again while holding data or an error from before.
    bool isReloading() const { return m_loading && (m_value || m_error); }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return static_cast<bool>(m_error); }

    // Precondition: hasValue(). Use valueOrNull() when unsure.
    const T &value() const
    {
        if (!m_value)
            throw std::logic_error("AsyncValue has no value");
        return *m_value;
    }
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    // The value, or the stored error rethrown; loading without data throws logic_error.
    const T &requireValue() const
    {
        if (m_error && !m_loading)
            std::rethrow_exception(m_error);
        return value();
    }

    std::exception_ptr error() const { return m_error; }
    QString errorText() const { return m_error ? exceptionText(m_error) : QString(); }

    // This (loading) state keeping the data and error of `previous`.
    AsyncValue copyWithPrevious(const AsyncValue &previous) const
    {
        AsyncValue v = *this;
        if (!v.m_value && previous.m_value)
            v.m_value = previous.m_value;
        if (!v.m_error && m_loading)
            v.m_error = previous.m_error;
        return v;
    }

    // Errors keep the last data so a failed reload does not blank the screen.
    AsyncValue asErrorAfter(const AsyncValue &previous) const
    {
        AsyncValue v = *this;
        if (!v.m_value && previous.m_value)
            v.m_value = previous.m_value;
        return v;
    }

    template <typename D, typename E, typename L> auto when(D onData, E onError, L onLoading) const
    {
        if (m_loading)
            return onLoading();
        if (m_error)
            return onError(m_error);
        return onData(*m_value);
    }

    friend bool operator==(const AsyncValue &a, const AsyncValue &b)
    {
        if (a.m_loading != b.m_loading || a.m_error != b.m_error ||
            a.m_value.has_value() != b.m_value.has_value())
            return false;
        if (!a.m_value)
            return true;
        if constexpr (std::equality_comparable<T>)
            return *a.m_value == *b.m_value;
        else
            return false;
    }

private:
    bool m_loading = true;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace velmora
