#pragma once
// Reading a Finder layout file: the "DSDB" B-tree of its block store, every record in
// stored order. Values are kept as stored; LayoutReader.h interprets the ones the Finder
// shows. Hostile input gets an error: every length is checked, every node read once.
#include "common/Expected.h"
#include "dsstore/DSStoreError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace vorlap {

struct DSStoreEntry {
    QString name;       // the item the record is about; "." for the folder itself
    QByteArray code;    // "Iloc", "bwsp", "icvp", ...
    QByteArray type;    // "blob", "long", "shor", "bool", "type", "ustr", "comp", "dutc"
    int64_t number = 0; // long, shor, bool, comp, dutc
    QByteArray bytes;   // blob, type
    QString text;       // ustr
};

// Files larger than this are refused before they are read.
inline constexpr qsizetype maxDSStoreBytes = qsizetype{16} << 20;

Expected<QList<DSStoreEntry>, DSStoreError> readDSStore(const QByteArray& file);

} // namespace vorlap
