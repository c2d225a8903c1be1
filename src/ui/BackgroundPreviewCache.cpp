#include "ui/BackgroundPreviewCache.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <utility>

namespace vorlap {

// What a worker needs to hand its picture back: the cache while it exists, and the number
// of the latest request, so that a worker whose picture is no longer wanted need not start.
struct BackgroundPreviewCache::Delivery {
    std::mutex mutex;
    BackgroundPreviewCache* receiver = nullptr; // null once the cache is gone
    std::atomic<quint64> latest{0};
};

BackgroundPreviewCache::BackgroundPreviewCache(Renderer renderer, QObject* parent)
    : QObject(parent), m_renderer(std::move(renderer)), m_delivery(std::make_shared<Delivery>())
{
    m_delivery->receiver = this;
}

BackgroundPreviewCache::~BackgroundPreviewCache()
{
    // A worker still rendering finds nobody to post to; one that has posted already has
    // its call dropped with this object.
    const std::lock_guard lock(m_delivery->mutex);
    m_delivery->receiver = nullptr;
}

QImage BackgroundPreviewCache::picture(const std::optional<QString>& path, Size windowSize, double scale)
{
    const QFileInfo info(path.value_or(QString()));
    if (!path || path->isEmpty() || !info.isFile()) {
        forgetWanted();
        m_showsNone = true;
        return {};
    }

    Key key{*path, info.size(), info.lastModified(), windowSize, scale};
    // A failure is remembered under its key too, so a broken file is not decoded again on
    // every frame either.
    if (m_key && *m_key == key) {
        forgetWanted();
        m_showsNone = false;
        return m_picture;
    }
    if (m_wanted != key)
        startRendering(key);
    return m_showsNone ? QImage() : m_picture;
}

void BackgroundPreviewCache::forgetWanted()
{
    if (!m_wanted)
        return;
    m_wanted.reset();
    m_delivery->latest = ++m_request;
}

void BackgroundPreviewCache::startRendering(const Key& key)
{
    m_wanted = key;
    const quint64 request = ++m_request;
    m_delivery->latest = request;
    QThreadPool::globalInstance()->start([delivery = m_delivery, renderer = m_renderer, key, request] {
        if (delivery->latest != request)
            return; // a newer request came while this one waited for a thread
        QImage picture;
        if (auto rendered = renderer(key.path, key.windowSize, key.scale)) {
            picture = std::move(*rendered);
            // Drawing from the screen's native format is a plain copy at scale 1.
            picture.convertTo(QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(key.scale);
        }
        const std::lock_guard lock(delivery->mutex);
        if (BackgroundPreviewCache* cache = delivery->receiver)
            QMetaObject::invokeMethod(
                cache, [cache, request, key, picture] { cache->rendered(request, key, picture); },
                Qt::QueuedConnection);
    });
}

void BackgroundPreviewCache::rendered(quint64 request, const Key& key, QImage picture)
{
    if (request != m_request || !m_wanted)
        return; // a newer choice wins
    m_wanted.reset();
    m_key = key;
    m_picture = std::move(picture);
    m_showsNone = false;
    emit pictureReady();
}

} // namespace vorlap
