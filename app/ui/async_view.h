#pragma once

// Which face a loading view shows: a spinner, the data, an empty message, or a failure
// with a retry button.

#include "core/state/async_value.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>

namespace velmora {

// A caught failure as QML holds it; its text is apiErrorText in the current language.
class Failure {
    Q_GADGET
    QML_VALUE_TYPE(failure)
    Q_PROPERTY(bool isNull READ isNull CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    Failure() = default;
    explicit Failure(std::exception_ptr error) : m_error(std::move(error)) {}
    bool isNull() const { return !m_error; }
    QString text() const;
    const std::exception_ptr &error() const { return m_error; }
    bool operator==(const Failure &other) const { return m_error == other.m_error; }

private:
    std::exception_ptr m_error;
};

// The faces as QML names them: AsyncFace.Loading, AsyncFace.Error, …
namespace AsyncFaceKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(AsyncFace)
enum Kind { Loading, Data, Empty, Error };
Q_ENUM_NS(Kind)
} // namespace AsyncFaceKind

class AsyncFace {
    Q_GADGET
    QML_VALUE_TYPE(asyncFace)
    // An AsyncFace value as a plain number: Qt 6.4's compiled bindings cannot read enum-typed
    // members of value types.
    Q_PROPERTY(int kind READ kindValue CONSTANT)
    Q_PROPERTY(velmora::Failure failure MEMBER failure CONSTANT)
public:
    using Kind = AsyncFaceKind::Kind;
    static constexpr Kind Loading = AsyncFaceKind::Loading;
    static constexpr Kind Data = AsyncFaceKind::Data;
    static constexpr Kind Empty = AsyncFaceKind::Empty;
    static constexpr Kind Error = AsyncFaceKind::Error;
    Kind kind = Loading;
    Failure failure;
    int kindValue() const { return int(kind); }
    bool operator==(const AsyncFace &) const = default;
};

// The state container's three-way choice: loading while nothing is held yet (a refresh
// that still holds an earlier result shows that result), then the error, then the data.
template <typename T>
AsyncFace asyncFace(const AsyncValue<T> &value, const std::function<bool(const T &)> &isEmpty = {})
{
    if (value.isLoading() && !value.hasValue() && !value.hasError())
        return {AsyncFace::Loading, {}};
    if (value.hasError())
        return {AsyncFace::Error, Failure(value.error())};
    if (isEmpty && isEmpty(value.value()))
        return {AsyncFace::Empty, {}};
    return {AsyncFace::Data, {}};
}

// A plain future's snapshot: an error first, then loading while no data arrived and the
// future is not done; otherwise (data, or done without data) the empty rule, else data.
AsyncFace futureFace(bool done, bool hasData, const Failure &failure, bool isEmpty);

// A future that a QML view watches (FutureView): its snapshot as properties.
class FutureState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the state class that starts the future")
    Q_PROPERTY(bool done READ isDone NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)
    Q_PROPERTY(velmora::Failure failure READ failure NOTIFY changed)
public:
    explicit FutureState(QObject *parent = nullptr);
    // Starts watching; a newer watch replaces an older one, whose result is then ignored.
    void watch(QCoro::Task<QVariant> task);
    bool isDone() const { return m_done; }
    bool hasData() const { return m_hasData; }
    QVariant value() const { return m_value; }
    Failure failure() const { return m_failure; }

signals:
    void changed();

private:
    QCoro::Task<> run(QCoro::Task<QVariant> task, quint64 generation);

    quint64 m_generation = 0;
    bool m_done = false;
    bool m_hasData = false;
    QVariant m_value;
    Failure m_failure;
};

} // namespace velmora
