#include "dsstore/PropertyListReader.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace vorlap {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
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
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::unique_ptr<char, MallocDeleter> owned(text);
        return text ? QString::fromUtf8(text) : QString();
    }
    case PLIST_DATA: {
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        std::unique_ptr<char, MallocDeleter> owned(data);
        return data ? QByteArray(data, static_cast<qsizetype>(length)) : QByteArray();
    }
    default: return {};
    }
}

} // namespace

Expected<QVariantMap, DSStoreError> readBinaryPlist(const QByteArray& bytes)
{
    if (!bytes.startsWith("bplist00"))
        return unexpected(DSStoreError{QStringLiteral("A layout record's value is not a binary property list")});
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    std::unique_ptr<void, PlistDeleter> root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return unexpected(DSStoreError{QStringLiteral("A layout record's property list is damaged")});
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root.get(), &it);
    std::unique_ptr<void, MallocDeleter> iterator(it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), it, &key, &value);
        std::unique_ptr<char, MallocDeleter> ownedKey(key);
        if (!value)
            break;
        const QVariant scalar = scalarValue(value);
        if (key && scalar.isValid())
            map.insert(QString::fromUtf8(key), scalar);
    }
    return map;
}

} // namespace vorlap
