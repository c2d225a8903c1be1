#pragma once
// The preview's background picture, rendered by the same renderer the build uses, on a
// worker thread, and kept until something that shapes it changes: the picture's path, the
// file's size or modification time, the window size or the pixel ratio. Each request
// re-reads the file's metadata (one stat), so a picture edited on disk shows up at the
// next frame, while dragging an icon over an unchanged picture costs no decoding or
// scaling. A large picture takes a second or more to decode: meanwhile the window keeps
// answering and shows the picture it had.
#include "pipeline/BackgroundImageRenderer.h"
#include "project/Geometry.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorlap {

class BackgroundPreviewCache : public QObject {
    Q_OBJECT

public:
    // Called on a worker thread; must not touch the interface.
    using Renderer = std::function<Expected<QImage, PipelineError>(const QString& path, Size size, double scale)>;

    explicit BackgroundPreviewCache(Renderer renderer = &BackgroundImageRenderer::renderImage,
                                    QObject* parent = nullptr);
    ~BackgroundPreviewCache() override;

    // The picture at `path` scaled and cropped to `windowSize` points at `scale` pixels a
    // point (the screen's device pixel ratio, so a 2× screen shows it sharp), ready to
    // draw; a null image when there is no path, the file is missing or rendering failed.
    // A picture not rendered yet is started on a worker thread, and until it is ready
    // this returns the picture shown before (or a null image); pictureReady() then asks
    // for a new frame. Of several pictures asked for in turn, only the last is kept.
    QImage picture(const std::optional<QString>& path, Size windowSize, double scale = 1.0);

    // Renderings started from now on use `renderer` (tests slow it down or count it).
    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }

    // A picture asked for is still being rendered.
    bool isRendering() const { return m_wanted.has_value(); }

signals:
    // The picture last asked for is ready (or failed to render); ask for it again.
    void pictureReady();

private:
    struct Key {
        QString path;
        qint64 fileSize = -1;
        QDateTime modified;
        Size windowSize;
        double scale = 1.0;

        bool operator==(const Key&) const = default;
    };
    struct Delivery;

    void startRendering(const Key& key);
    void rendered(quint64 request, const Key& key, QImage picture);
    // Nothing rendering now or later is wanted any more.
    void forgetWanted();

    Renderer m_renderer;
    std::optional<Key> m_key;    // what m_picture was rendered from
    QImage m_picture;            // null when the last rendering failed
    bool m_showsNone = false;    // the last answer was "no picture": nothing to keep showing
    std::optional<Key> m_wanted; // asked for and being rendered
    quint64 m_request = 0;       // the number of the latest rendering started
    std::shared_ptr<Delivery> m_delivery;
};

} // namespace vorlap
