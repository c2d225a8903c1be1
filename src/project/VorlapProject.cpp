/*
 * Compares projects and moves them onto the fixed canvas. normalized() and clampIconsToCanvas both
 * set the window size to fixedCanvasSize and run both icon centres through clampedToCanvas. They
 * differ in two ways: normalized() first swaps positions saved for another window size for the
 * defaults and returns a copy, while clampIconsToCanvas keeps the positions and changes the
 * project in place.
 */
#include "project/VorlapProject.h"

#include "project/IconRules.h"

namespace vorlap {

namespace {

IconPositions clampedToCanvas(const IconPositions& positions, double iconSize)
{
    return {clampIconCentre(positions.app, fixedCanvasSize, iconSize),
            clampIconCentre(positions.applications, fixedCanvasSize, iconSize)};
}

} // namespace

bool VorlapProject::operator==(const VorlapProject& other) const
{
    // Only appName is brought to Form C before comparing, so the composed and decomposed spellings
    // of the same name are equal; the two paths still compare code unit by code unit.
    return appName.normalized(QString::NormalizationForm_C) == other.appName.normalized(QString::NormalizationForm_C) &&
           windowSize == other.windowSize && backgroundImagePath == other.backgroundImagePath &&
           iconPositions == other.iconPositions && iconSize == other.iconSize && format == other.format &&
           appPath == other.appPath;
}

VorlapProject VorlapProject::normalized() const
{
    // Positions stored for another window size mean nothing on the fixed canvas.
    const IconPositions start = windowSize == fixedCanvasSize ? iconPositions : IconPositions{};
    VorlapProject result = *this;
    result.windowSize = fixedCanvasSize;
    result.iconPositions = clampedToCanvas(start, iconSize);
    return result;
}

void clampIconsToCanvas(VorlapProject& project)
{
    project.windowSize = fixedCanvasSize;
    project.iconPositions = clampedToCanvas(project.iconPositions, project.iconSize);
}

} // namespace vorlap
