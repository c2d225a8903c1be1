#pragma once
// Reading a classic alias record (version 2), as the Finder stores the background
// picture's in the icon view settings: the fixed part and the tagged fields after it.
#include "common/Expected.h"
#include "dsstore/AliasRecord.h"
#include "dsstore/DSStoreError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vorlap {

struct DecodedAlias {
    AliasTarget target;             // names, IDs and dates (seconds since 1904) as recorded
    QByteArray fileSystem;          // "H+" for HFS+; the Finder also writes "BD"
    QString posixPath;              // inside the volume: "/.background/background.png"
    bool hasDiskImageAlias = false; // an alias of the image that held the volume follows
};

// Names come from the Unicode fields when present, else from the fixed part (UTF-8, as
// our writer and the Finder of the fixtures store them). Fails on a record that is not
// version 2 or whose fields leave it.
Expected<DecodedAlias, DSStoreError> readAliasRecord(const QByteArray& record);

} // namespace vorlap
