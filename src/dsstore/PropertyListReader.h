#pragma once
// Reading the binary property lists the Finder keeps in layout records (bwsp, icvp):
// one dictionary of scalars, as ViewProperties.h writes them.
#include "common/Expected.h"
#include "dsstore/DSStoreError.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

namespace vorlap {

// The values of `keys` in the top-level dictionary, those present and scalar: booleans,
// integers (qint64), reals (double), strings and data (QByteArray). Fails on anything that
// is not a binary property list holding a dictionary. (Keys are looked up rather than
// listed: libplist asserts on listing a key that holds a NUL.)
Expected<QVariantMap, DSStoreError> readBinaryPlist(const QByteArray& bytes, const QStringList& keys);

} // namespace vorlap
