/*
 * Starts one disk-image build on Qt's global thread pool and returns a stop flag shared with the
 * worker. The worker runs a DMGBuilder and wraps its progress, failure and end as calls on one
 * shared copy of the callbacks. It posts each call to a relay object that lives on the receiver's
 * thread. Queued calls to one object run in posting order on that thread, and the final call also
 * deletes the relay.
 */
#include "ui/BuildTask.h"

#include "pipeline/DMGBuilder.h"
#include "pipeline/Interruption.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace vorlap {

std::shared_ptr<std::atomic<bool>> startBuildTask(BuildConfig config, QObject* receiver, BuildTaskCallbacks callbacks)
{
    // Held by both the caller and the worker, so whichever finishes first leaves the flag valid
    // for the other.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The worker posts to a relay of its own, which stays alive until the last call has
    // run on the receiver's thread; the calls reach the receiver only while it exists.
    auto* relay = new QObject;
    // The relay has no parent and lives on the receiver's thread, so the posted lambdas run there.
    // Only the call marked last deletes it.
    relay->moveToThread(receiver->thread());
    // QPointer turns null once the receiver is destroyed. The check at 249 runs on the receiver's
    // own thread.
    const QPointer<QObject> target(receiver);
    auto shared = std::make_shared<BuildTaskCallbacks>(std::move(callbacks));

    const auto post = [relay, target, shared](std::function<void(BuildTaskCallbacks&)> call, bool last) {
        QMetaObject::invokeMethod(
            relay,
            [relay, target, shared, call = std::move(call), last] {
                if (target)
                    call(*shared);
                if (last)
                    relay->deleteLater();
            },
            Qt::QueuedConnection);
    };

    QThreadPool::globalInstance()->start([config = std::move(config), post, stop] {
        const StopRequestScope stopWhenAsked(*stop);
        DMGBuilder builder;
        builder.onProgress = [post](const QString& message) {
            post(
                [message](BuildTaskCallbacks& c) {
                    if (c.progress)
                        c.progress(message);
                },
                false);
        };
        const Expected<void, PipelineError> result = builder.build(config);
        // Posted before the end call, so the receiver sees the failure first.
        if (!result) {
            const QString description = result.error().description();
            post(
                [description](BuildTaskCallbacks& c) {
                    if (c.failed)
                        c.failed(description);
                },
                false);
        }
        // Marked last, so the relay is deleted after this call whether or not the receiver still
        // exists.
        post(
            [](BuildTaskCallbacks& c) {
                if (c.ended)
                    c.ended();
            },
            true);
    });
    return stop;
}

} // namespace vorlap
