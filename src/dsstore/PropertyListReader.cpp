/*
 * Turns a binary property list into a map of the requested top-level scalar values using libplist.
 * readBinaryPlist checks the magic header, parses the bytes and requires a dictionary at the root.
 * It then looks up each key and converts that key's node through scalarValue. Keys that are absent
 * or hold a non-scalar are left out of the map.
 */
#include "dsstore/PropertyListReader.h"

#include <plist/plist.h>

#include <memory>

namespace vorlap {

namespace {

// Lets unique_ptr free the parsed tree on every return path.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};

QVariant scalarValue(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        // Stored as 8 bytes that readers take as signed.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        // The pointer forms: the copying getters assert on text holding a NUL.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* data = plist_get_data_ptr(node, &length);
        return data ? QByteArray(data, static_cast<qsizetype>(length)) : QByteArray();
    }
    // Arrays, dictionaries, dates and other node types give an invalid QVariant, which the caller
    // drops.
    default: return {};
    }
}

} // namespace

Expected<QVariantMap, DSStoreError> readBinaryPlist(const QByteArray& bytes, const QStringList& keys)
{
    // A cheap check of the eight-byte magic, made before libplist parses anything.
    if (!bytes.startsWith("bplist00"))
        return unexpected(DSStoreError{QStringLiteral("A layout record's value is not a binary property list")});
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    std::unique_ptr<void, PlistDeleter> root(raw);
    // raw starts null, so a parse that yields no node fails here as damaged, as does a root that
    // is an array or a scalar.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return unexpected(DSStoreError{QStringLiteral("A layout record's property list is damaged")});
    QVariantMap map;
    for (const QString& key : keys) {
        const plist_t value = plist_dict_get_item(root.get(), key.toUtf8().constData());
        const QVariant scalar = value ? scalarValue(value) : QVariant();
        if (scalar.isValid())
            map.insert(key, scalar);
    }
    return map;
}

} // namespace vorlap
