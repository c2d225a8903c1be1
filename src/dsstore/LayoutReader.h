#pragma once
// What the Finder shows of a folder, from the records of its layout file: the window's
// bounds, the icon view options, each icon's position and the background picture's alias.
// Our writer's records (bwsp, icvp, Iloc) and the older ones the Finder still reads
// (fwi0 bounds, icvt text size, pict alias) are understood; others are listed by code.
#include "common/Expected.h"
#include "dsstore/DSStoreError.h"
#include "dsstore/RecordTree.h"
#include "dsstore/WindowBounds.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vorlap {

struct IconPosition {
    QString name;
    uint32_t x = 0; // the icon's centre, in window points
    uint32_t y = 0;
};

struct FinderLayout {
    std::optional<WindowBounds> windowBounds;
    std::optional<double> iconSize;
    std::optional<double> textSize;
    std::optional<int64_t> backgroundType; // 0 default, 1 colour, 2 picture
    std::optional<QString> arrangeBy;
    std::optional<QByteArray> backgroundAlias;
    QList<IconPosition> icons; // in stored order
    QStringList otherRecords;  // "name:code" of the records not interpreted here
};

// "default", "colour", "picture", or the number.
QString backgroundTypeName(int64_t type);

// Fails when a record we interpret holds a value of the wrong shape.
Expected<FinderLayout, DSStoreError> readFinderLayout(const QList<DSStoreEntry>& entries);

} // namespace vorlap
