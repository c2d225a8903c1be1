/*
 * Paints a picture of a window (shadow, body and border) from a precomputed MockupLayout, the
 * project and an optional background picture. paint draws a cached shadow, then paintWindowLayer
 * renders the content, title bar and status bar into an offscreen image at the device's pixel
 * ratio and cuts its rounded corners with a cached mask, and finally strokes the border. Three
 * caches persist across calls: the shadow, keyed by window size; the layer, keyed by pixel size
 * and ratio; and the mask, keyed by those plus the window rect. Each icon label is drawn black or
 * white depending on how bright the picture is behind it.
 */
#include "ui/WindowMockupPainter.h"

#include "ui/ContinuousCorners.h"
#include "ui/Palette.h"
#include "ui/SymbolImages.h"
#include "ui/SystemFont.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlap {

namespace {

// Alpha of the shadow shape and its blur radius, used whenever the shadow is built.
constexpr double kShadowOpacity = 0.45;
constexpr double kShadowBlur = 12;
// The largest icon bitmap we make; bigger icons are drawn stretched from it.
constexpr int kMaxIconPixels = 2048;

// Black at a given alpha, for the shadow, the hairlines and the bar text.
QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); }

// The title and status bars share one light-grey gradient, top to bottom.
QLinearGradient barGradient(const QRectF& bar)
{
    // Anchored to the bar's own top and bottom edges, so the same stops stretch over a bar of any
    // height.
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0.83f, 0.83f, 0.84f));
    gradient.setColorAt(1, QColor::fromRgbF(0.7f, 0.7f, 0.72f));
    return gradient;
}

// A 1-point hairline across the bar, at its top or bottom edge.
void edgeLine(QPainter& painter, const QRectF& bar, bool top, double opacity)
{
    // The line stays inside the bar: its first point row for the top edge, its last for the
    // bottom.
    const QRectF line(bar.left(), top ? bar.top() : bar.bottom() - 1, bar.width(), 1);
    painter.fillRect(line, black(opacity));
}

QString windowTitle(const VorlapProject& project)
{
    // An empty app name falls back to a fixed title, used by both the title bar and the status
    // bar.
    return project.appName.isEmpty() ? QStringLiteral("Vorlap") : project.appName;
}

// The relative luminance of an sRGB colour, as contrast ratios are reckoned (WCAG 2).
double luminance(const QColor& colour)
{
    // Each channel is converted from sRGB to linear light before the weighted sum.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The mean luminance of the part of `picture` (drawn over `area`) that lies behind `rect`,
// from a sample of its pixels.
double luminanceBehind(const QImage& picture, const QRectF& area, const QRectF& rect)
{
    // Picture pixels per point in each direction. Example: a picture 1080 pixels wide drawn 540
    // points wide gives sx 2, so a label from x 100 to 160 in the area covers picture pixels 200
    // to 320.
    const double sx = picture.width() / area.width(), sy = picture.height() / area.height();
    // toAlignedRect rounds outward to whole pixels, and the intersection drops any part of the
    // label beyond the picture.
    const QRect pixels =
        QRectF((rect.left() - area.left()) * sx, (rect.top() - area.top()) * sy, rect.width() * sx, rect.height() * sy)
            .toAlignedRect()
            .intersected(picture.rect());
    // A label wholly outside the picture is judged against the empty canvas fill instead.
    if (pixels.isEmpty())
        return luminance(Palette::canvasFill());
    // About 32 samples along the longer side bound the work. A 320 by 40 pixel rect gives step 10,
    // so 32 by 4 samples; a rect under 64 pixels on its longer side is sampled at every pixel.
    const int step = std::max(1, std::max(pixels.width(), pixels.height()) / 32);
    double sum = 0;
    int count = 0;
    // count is raised with each sampled pixel; pixels is non-empty here, so count is at least 1.
    for (int y = pixels.top(); y <= pixels.bottom(); y += step)
        for (int x = pixels.left(); x <= pixels.right(); x += step, ++count)
            sum += luminance(picture.pixelColor(x, y));
    return sum / count;
}

// Labels are white on a dark ground and black on a light one, as the Finder draws them:
// whichever of the two stands out more from what lies behind.
QColor labelColour(double groundLuminance)
{
    // Each value is the contrast ratio of white, or of black, against the ground; ties go to
    // white. Example: ground luminance 0.2 gives 1.05/0.25 = 4.2 for white and 0.25/0.05 = 5.0 for
    // black, so black.
    const double onWhite = 1.05 / (groundLuminance + 0.05), onBlack = (groundLuminance + 0.05) / 0.05;
    return onWhite >= onBlack ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

double WindowMockupPainter::pixelRatio(const QPainter& painter)
{
    // The device that receives the pixels: a widget's backing store, or the picture a
    // widget is rendered into, which may have more pixels a point than the widget's screen.
    const QPaintEngine* engine = painter.paintEngine();
    // Falls back to the painter's own device when the engine reports none.
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device->devicePixelRatioF();
}

void WindowMockupPainter::paint(QPainter& painter, const MockupLayout& layout, const VorlapProject& project,
                                const QString& appPath, const QImage& background)
{
    // Saved and restored so the hints, pen and brush set here do not leak into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shadow comes first so the window layer covers its inner part.
    paintShadow(painter, layout);

    paintWindowLayer(painter, layout, project, appPath, background);

    // A 1-point border inside the outline.
    painter.setPen(QPen(Palette::outline(), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a point with a radius half a point smaller, so the 1-point stroke lies just
    // inside the window edge along the mask's curve.
    painter.drawPath(
        continuousRoundedRect(layout.window.adjusted(0.5, 0.5, -0.5, -0.5), MockupLayout::kCornerRadius - 0.5));
    painter.restore();
}

void WindowMockupPainter::paintShadow(QPainter& painter, const MockupLayout& layout)
{
    // Rebuilt only when the window size changes; a moved window reuses the image, which is built
    // at the origin and placed by offset.
    if (!m_shadow || m_shadowSize != layout.window.size()) {
        m_shadow.emplace(
            continuousRoundedRect(QRectF(QPointF(0, 0), layout.window.size()), MockupLayout::kCornerRadius),
            black(kShadowOpacity), kShadowBlur);
        m_shadowSize = layout.window.size();
    }
    // The window covers the shape itself, so only the halo around it shows.
    painter.drawImage(layout.window.topLeft() - QPointF(m_shadow->margin(), m_shadow->margin()), m_shadow->image());
}

void WindowMockupPainter::paintWindowLayer(QPainter& painter, const MockupLayout& layout, const VorlapProject& project,
                                           const QString& appPath, const QImage& background)
{
    // The layer covers the window in whole device pixels.
    const double dpr = pixelRatio(painter);
    // The origin is floored and the size rounded up, so the layer always covers the window's far
    // edges. Example: a window from x 10.4 to 550.4 at ratio 2 gives origin 10 and ceil(540.4 × 2)
    // = 1081 pixels.
    const QPointF origin(std::floor(layout.window.left()), std::floor(layout.window.top()));
    const QSize pixels(static_cast<int>(std::ceil((layout.window.right() - origin.x()) * dpr)),
                       static_cast<int>(std::ceil((layout.window.bottom() - origin.y()) * dpr)));
    // A window with no area draws nothing.
    if (pixels.isEmpty())
        return;
    // The layer is reallocated only for a new pixel size or ratio; it is cleared on every paint
    // below.
    if (m_layer.size() != pixels || m_layer.devicePixelRatio() != dpr) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(dpr);
    }
    // The mask also depends on the window rect itself, because the window's fractional offset from
    // the floored origin moves the rounded shape within the pixels.
    if (m_mask.size() != pixels || m_mask.devicePixelRatio() != dpr || m_maskWindow != layout.window) {
        m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_mask.setDevicePixelRatio(dpr);
        m_mask.fill(Qt::transparent);
        QPainter mask(&m_mask);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.translate(-origin);
        // Only the alpha counts: DestinationIn later keeps the layer where the mask is opaque.
        mask.fillPath(continuousRoundedRect(layout.window, MockupLayout::kCornerRadius), Qt::black);
        m_maskWindow = layout.window;
    }

    // Cleared on every paint because the cached layer still holds the previous frame.
    m_layer.fill(Qt::transparent);
    {
        QPainter layer(&m_layer);
        // The layer takes on the outer painter's hints, including the antialiasing set in paint.
        layer.setRenderHints(painter.renderHints());
        layer.translate(-origin);
        // Clips only to the bounding box; the mask cuts the rounded corners, with antialiasing.
        layer.setClipRect(layout.window);
        // Content first, then both bars on top of it.
        paintContent(layer, layout, project, appPath, background);
        paintTitleBar(layer, layout, windowTitle(project));
        paintStatusBar(layer, layout, windowTitle(project));
        // The mask is in layer pixels from 0,0, so the clip and translation are dropped before it
        // is applied.
        layer.setClipping(false);
        layer.resetTransform();
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(0, 0, m_mask);
    }
    // The layer carries its pixel ratio, so drawing it at origin maps it back to point size.
    painter.drawImage(origin, m_layer);
}

void WindowMockupPainter::paintTitleBar(QPainter& painter, const MockupLayout& layout, const QString& title)
{
    const QRectF bar = layout.titleBar;
    // The scale is floored at 0.1 here, and each size below has its own minimum, so small previews
    // keep visible buttons. Example: scale 0.5 gives diameter max(4.5, 5) = 5 and gap max(3.5, 4)
    // = 4.
    const double k = std::max(layout.scale, 0.1);
    painter.fillRect(bar, barGradient(bar));

    // The three window buttons at the left.
    const double diameter = std::max(9 * k, 5.0);
    const double gap = std::max(7 * k, 4.0);
    const double padding = std::max(12 * k, 8.0);
    const QColor buttons[] = {QColor::fromRgbF(1.0f, 0.36f, 0.32f), QColor::fromRgbF(1.0f, 0.75f, 0.22f),
                              QColor::fromRgbF(0.21f, 0.8f, 0.31f)};
    painter.setPen(Qt::NoPen);
    double x = bar.left() + padding;
    for (const QColor& colour : buttons) {
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, bar.center().y() - diameter / 2, diameter, diameter));
        x += diameter + gap;
    }

    // The title, centred over the whole bar.
    const QFont font = SystemFont::ofSize(std::max(12 * k, 9.0), QFont::DemiBold, painter.device());
    const QFontMetricsF metrics(font, painter.device());
    // The title is elided to 220 points times the scale and centred on the whole bar, not on the
    // space right of the buttons.
    const double maxWidth = 220 * k;
    const QString text = metrics.elidedText(title, Qt::ElideRight, maxWidth);
    painter.setFont(font);
    painter.setPen(black(0.72));
    painter.drawText(QRectF(bar.center().x() - maxWidth / 2, bar.top(), maxWidth, bar.height()), Qt::AlignCenter, text);

    // A hairline along the bar's bottom edge sets it off from the content.
    edgeLine(painter, bar, false, 0.18);
}

void WindowMockupPainter::paintStatusBar(QPainter& painter, const MockupLayout& layout, const QString& title)
{
    const QRectF bar = layout.statusBar;
    // Unlike the title bar, the scale is used unfloored here; the minimums below still bound each
    // size.
    const double k = layout.scale;
    painter.fillRect(bar, barGradient(bar));
    edgeLine(painter, bar, true, 0.16);

    // A row at the left: the drive symbol, then the volume's name.
    const double fontSize = std::max(11 * k, 9.0);
    const double gap = std::max(4 * k, 3.0);
    const double padding = std::max(12 * k, 9.0);
    const QColor colour = black(0.62);
    // The drive symbol is sized from the font size so it matches the name beside it.
    const QSizeF symbol = SymbolImages::internalDrive.size(fontSize);
    double x = bar.left() + padding;
    SymbolImages::internalDrive.paint(
        painter, QRectF(x, bar.center().y() - symbol.height() / 2, symbol.width(), symbol.height()), colour);
    x += symbol.width() + gap;

    const QFont font = SystemFont::ofSize(fontSize, QFont::Medium, painter.device());
    const QFontMetricsF metrics(font, painter.device());
    // The name may run up to the bar's right padding; clamped at zero when the symbol already
    // reaches past it.
    const double available = std::max(bar.right() - padding - x, 0.0);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(x, bar.top(), available, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title, Qt::ElideRight, available));
}

void WindowMockupPainter::paintContent(QPainter& painter, const MockupLayout& layout, const VorlapProject& project,
                                       const QString& appPath, const QImage& background)
{
    painter.save();
    // IntersectClip keeps the layer's window clip while limiting drawing to the content area.
    painter.setClipRect(layout.content, Qt::IntersectClip);
    const double s = layout.scale;
    // The picture has the window's size; it fills the whole (partly hidden) area.
    const QRectF area(layout.contentOrigin, QSizeF(project.windowSize.width * s, project.windowSize.height * s));
    if (background.isNull())
        painter.fillRect(layout.content, Palette::canvasFill());
    else
        painter.drawImage(area, background);

    const double dpr = painter.device()->devicePixelRatioF();
    // Both icons are fetched at the app icon's width in device pixels, from 1 to kMaxIconPixels.
    // Example: a 64-point icon at ratio 2 gives 128 pixels.
    const int pixels = std::clamp(static_cast<int>(std::ceil(layout.app.icon.width() * dpr)), 1, kMaxIconPixels);
    // Each group's label colour is judged from the picture behind its own label rect.
    const auto labelFor = [&](const IconGroupLayout& group) {
        return labelColour(background.isNull() ? luminance(Palette::canvasFill())
                                               : luminanceBehind(background, area, group.label));
    };
    paintIconGroup(painter, layout, layout.app, m_icons.application(appPath, pixels), labelFor(layout.app));
    paintIconGroup(painter, layout, layout.applications, m_icons.applicationsFolder(pixels),
                   labelFor(layout.applications));
    painter.restore();
}

void WindowMockupPainter::paintIconGroup(QPainter& painter, const MockupLayout& layout, const IconGroupLayout& group,
                                         const QImage& icon, const QColor& labelColour)
{
    // An empty icon rect skips the image but still draws the label.
    if (!group.icon.isEmpty())
        painter.drawImage(group.icon, icon);
    painter.setFont(layout.labelFont);
    painter.setPen(labelColour);
    // TextDontClip lets a label wider than its rect spill past both sides while staying centred.
    painter.drawText(group.label, Qt::AlignCenter | Qt::TextDontClip, group.labelText);
}

} // namespace vorlap
