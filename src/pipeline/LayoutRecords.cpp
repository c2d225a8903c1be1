/*
 * Turns a BuildConfig into the Finder layout records of the volume. It builds the window bounds
 * text and two icon locations, clamps the icons into the window and rounds them to unsigned 32-bit
 * values, and then adds the icon-view settings, with the background alias when one is given. A
 * non-finite or out-of-range number fails the build with a message naming the values, so no record
 * is written from it.
 */
#include "pipeline/LayoutRecords.h"

#include "dsstore/WindowBounds.h"
#include "project/IconRules.h"

#include <cmath>
#include <limits>

namespace vorlap {

namespace {

constexpr double windowOrigin = 100;
constexpr double titleBarHeight = finderTitleBarHeight;

PipelineError invalidLayout(const QString& what) { return PipelineError::buildFailed(what); }

// std::round sends halves away from zero, so 12.5 becomes 13 and -0.6 becomes -1, which is
// refused. NaN, infinities and values above 4294967295 are refused too.
std::optional<uint32_t> roundToUInt32(double value)
{
    const double rounded = std::round(value); // halves away from zero
    if (!std::isfinite(rounded) || rounded < 0 || rounded > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(rounded);
}

} // namespace

Expected<IconLocation, PipelineError> clampedIconLocation(Point centre, Size window, double iconSize)
{
    // The inputs are tested for finiteness themselves, not only through the clamped result, so a
    // non-finite centre or icon size fails even if clamping yields a finite point.
    const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(iconSize);
    const Point clamped = clampIconCentre(centre, window, iconSize);
    const auto x = roundToUInt32(clamped.x);
    const auto y = roundToUInt32(clamped.y);
    if (!finite || !x || !y)
        return unexpected(
            invalidLayout(QStringLiteral("The icon position (%1, %2) with icon size %3 is outside the window")
                              .arg(centre.x)
                              .arg(centre.y)
                              .arg(iconSize)));
    return IconLocation{*x, *y};
}

Expected<QString, PipelineError> windowBoundsText(Size window)
{
    const double width = std::round(window.width);
    // The height adds finderTitleBarHeight to the window's height, so a 600 × 400 window is
    // written as {{100, 100}, {600, 400 plus the title bar}}.
    const double height = std::round(window.height + titleBarHeight);
    // Comfortably inside the signed 64-bit range the text is written from.
    constexpr double limit = 9.0e15;
    // 9.0e15 lies far below 2^63, so the casts to qint64 below always receive a value in range,
    // and it lies below 2^53, so every rounded double is an exact integer.
    if (!std::isfinite(width) || !std::isfinite(height) || std::abs(width) > limit || std::abs(height) > limit)
        return unexpected(invalidLayout(
            QStringLiteral("The window size %1 × %2 is not a usable size").arg(window.width).arg(window.height)));
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(static_cast<qint64>(windowOrigin))
        .arg(static_cast<qint64>(windowOrigin))
        .arg(static_cast<qint64>(width))
        .arg(static_cast<qint64>(height));
}

Expected<QList<DSStoreRecord>, PipelineError> layoutRecords(const BuildConfig& config, const QString& appFileName,
                                                            const std::optional<QByteArray>& backgroundAlias)
{
    // Each step returns at its first failure, so an unusable window size is reported before either
    // icon position is checked.
    VORLAP_TRY_LET(bounds, windowBoundsText(config.windowSize));
    VORLAP_TRY_LET(app, clampedIconLocation(config.iconPositions.app, config.windowSize, config.iconSize));
    VORLAP_TRY_LET(applications,
                   clampedIconLocation(config.iconPositions.applications, config.windowSize, config.iconSize));

    // The records come in a fixed order. The icon-view record carries the background alias only
    // when one was given, and its second argument is 2 in that case and 0 without one.
    return QList<DSStoreRecord>{
        DSStoreRecord::vSrn(),
        DSStoreRecord::icvl(),
        DSStoreRecord::bwsp(bounds),
        DSStoreRecord::iloc(appFileName, app.x, app.y),
        DSStoreRecord::iloc(QStringLiteral("Applications"), applications.x, applications.y),
        backgroundAlias ? DSStoreRecord::icvp(config.iconSize, 2, backgroundAlias)
                        : DSStoreRecord::icvp(config.iconSize, 0),
    };
}

} // namespace vorlap
