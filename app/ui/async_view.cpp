/*
 * Turns a running task into a snapshot that a view can bind to, and a snapshot into the face to
 * show. watch() clears the snapshot and starts run(), which fills it when the task ends.
 */
#include "ui/async_view.h"

#include "core/api/api_error_text.h"

#include <QPointer>

namespace velmora {

QString Failure::text() const
{
    return m_error ? apiErrorText(m_error) : QString();
}

AsyncFace futureFace(bool done, bool hasData, const Failure &failure, bool isEmpty)
{
    if (!failure.isNull())
        return {AsyncFace::Error, failure};
    if (!hasData && !done)
        return {AsyncFace::Loading, {}};
    if (isEmpty)
        return {AsyncFace::Empty, {}};
    return {AsyncFace::Data, {}};
}

FutureState::FutureState(QObject *parent) : QObject(parent) {}

void FutureState::watch(QCoro::Task<QVariant> task)
{
    const quint64 generation = ++m_generation;
    m_done = false;
    m_hasData = false;
    m_value = QVariant();
    m_failure = Failure();
    emit changed();
    (void)run(std::move(task), generation);
}

QCoro::Task<> FutureState::run(QCoro::Task<QVariant> task, quint64 generation)
{
    // This object may be deleted while the task is suspended; the guarded pointer then reads null,
    // so after the await only `self` is used.
    QPointer<FutureState> self(this);
    QVariant value;
    std::exception_ptr error;
    try {
        value = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    // After two watches the first run holds 1 while the member is 2, so its late result or error
    // is dropped.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_done = true;
    if (error) {
        self->m_failure = Failure(error);
    } else {
        // An invalid QVariant means done without data.
        self->m_hasData = value.isValid();
        self->m_value = std::move(value);
    }
    emit self->changed();
}

} // namespace velmora
