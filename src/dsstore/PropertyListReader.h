#pragma once
// Reading the binary property lists the Finder keeps in layout records (bwsp, icvp):
// one dictionary of scalars, as ViewProperties.h writes them.
#include "common/Expected.h"
#include "dsstore/DSStoreError.h"

#include <QByteArray>
#include <QVariantMap>

namespace vorlap {

// The top-level dictionary: booleans, integers (qint64), reals (double), strings and data
// (QByteArray). Nested dictionaries and arrays are left out. Fails on anything that is
// not a binary property list holding a dictionary.
Expected<QVariantMap, DSStoreError> readBinaryPlist(const QByteArray& bytes);

} // namespace vorlap
