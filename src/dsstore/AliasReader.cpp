/*
 * Decodes an alias record into a DecodedAlias. It checks the record's length, its version and the
 * size word at bytes 4–5, reads names, IDs and dates from fixed offsets in the 150-byte fixed
 * part, then walks the tagged fields from byte 150 until endTag. Unicode name fields replace the
 * names taken from the fixed part, and unknown tags are skipped. Each bound is checked against the
 * declared size before any bytes are read, and every failure is a DSStoreError built by damaged().
 */
#include "dsstore/AliasReader.h"

#include "common/BigEndian.h"
#include "dsstore/AliasFields.h"

namespace vorlap {

namespace {

using namespace aliasfields;

Unexpected<DSStoreError> damaged(const QString& what)
{
    return unexpected(DSStoreError{QStringLiteral("The background alias is damaged: %1").arg(what)});
}

const uint8_t* bytesAt(const QByteArray& data, qsizetype at)
{
    return reinterpret_cast<const uint8_t*>(data.constData()) + at;
}

// A Pascal string field: a length byte, then at most `width` bytes.
QString pascalString(const QByteArray& record, qsizetype at, int width)
{
    // The length byte is capped at the field's width, so a byte claiming 200 in a 27-byte field
    // yields at most 27 bytes.
    const int length = qMin<int>(static_cast<uint8_t>(record[at]), width);
    return QString::fromUtf8(record.mid(at + 1, length));
}

// A count of UTF-16 units, then the units.
QString utf16Counted(const QByteArray& field)
{
    if (field.size() < 2)
        return {};
    // The count is capped at the units actually present: a 7-byte field claiming 10 units yields
    // (7 - 2) / 2 = 2, and an odd last byte is ignored.
    const qsizetype units = qMin<qsizetype>(loadBE16(bytesAt(field, 0)), (field.size() - 2) / 2);
    QString text;
    for (qsizetype i = 0; i < units; ++i)
        text.append(QChar(loadBE16(bytesAt(field, 2 + 2 * i))));
    return text;
}

} // namespace

Expected<DecodedAlias, DSStoreError> readAliasRecord(const QByteArray& record)
{
    // The fixed-offset reads below reach byte 121, so the fixed part must be whole first.
    if (record.size() < fixedPartSize)
        return damaged(QStringLiteral("%1 bytes, shorter than its fixed part").arg(record.size()));
    const uint16_t size = loadBE16(bytesAt(record, 4));
    const uint16_t version = loadBE16(bytesAt(record, 6));
    if (version != 2)
        return damaged(QStringLiteral("version %1, not 2").arg(version));
    // From here the declared size bounds the field walk, and any bytes stored beyond it are
    // ignored.
    if (size < fixedPartSize || size > record.size())
        return damaged(QStringLiteral("it says it is %1 bytes, and %2 are stored").arg(size).arg(record.size()));

    DecodedAlias alias;
    AliasTarget& target = alias.target;
    target.volumeName = pascalString(record, 10, 27);
    target.volumeDate = loadBE32(bytesAt(record, 38));
    alias.fileSystem = record.mid(42, 2);
    target.folderId = loadBE32(bytesAt(record, 46));
    target.fileName = pascalString(record, 50, 63);
    target.fileId = loadBE32(bytesAt(record, 114));
    target.fileDate = loadBE32(bytesAt(record, 118));

    for (qsizetype at = fixedPartSize;;) {
        // Each field needs 4 header bytes, and so does endTag, whose length word is read but never
        // used.
        if (at + 4 > size)
            return damaged(QStringLiteral("its fields run past its end"));
        const uint16_t tag = loadBE16(bytesAt(record, at));
        const qsizetype length = loadBE16(bytesAt(record, at + 2));
        if (tag == endTag)
            break;
        // For example, a field at 150 with length 20 needs a size of at least 174.
        if (at + 4 + length > size)
            return damaged(QStringLiteral("field %1 runs past its end").arg(tag));
        const QByteArray field = record.mid(at + 4, length);
        switch (tag) {
        case folderNameTag: target.folderName = QString::fromUtf8(field); break;
        case fileNameUnicodeTag: target.fileName = utf16Counted(field); break;
        case volumeNameUnicodeTag: target.volumeName = utf16Counted(field); break;
        case posixPathTag: alias.posixPath = QString::fromUtf8(field); break;
        case mountPathTag: target.mountPath = QString::fromUtf8(field); break;
        // Only the field's presence is kept; its bytes are not decoded.
        case diskImageAliasTag: alias.hasDiskImageAlias = true; break;
        default: break; // network, server and other fields the Finder may add
        }
        // Data is padded to even: a 5-byte field advances 4 + 5 + 1 = 10 bytes.
        at += 4 + length + (length % 2);
    }
    return alias;
}

} // namespace vorlap
