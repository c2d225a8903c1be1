#pragma once
// Reading a layout file's bytes front to back: big-endian numbers and byte runs from a
// range, each read checked by the caller with has() first.
#include "common/BigEndian.h"
#include "common/Expected.h"
#include "dsstore/DSStoreError.h"

#include <QByteArray>

namespace vorlap {

class ByteCursor {
public:
    ByteCursor(const QByteArray& bytes, qsizetype at, qsizetype end) : m_bytes(bytes), m_at(at), m_end(end) {}
    explicit ByteCursor(const QByteArray& bytes) : ByteCursor(bytes, 0, bytes.size()) {}

    bool has(uint64_t count) const { return count <= uint64_t(m_end - m_at); }
    uint8_t u8() { return static_cast<uint8_t>(m_bytes[m_at++]); }
    uint32_t u32()
    {
        const uint32_t value = loadBE32(reinterpret_cast<const uint8_t*>(m_bytes.constData() + m_at));
        m_at += 4;
        return value;
    }
    QByteArray take(qsizetype count)
    {
        const QByteArray part = m_bytes.mid(m_at, count);
        m_at += count;
        return part;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at;
    qsizetype m_end;
};

// The failure of a layout file that does not decode.
inline Unexpected<DSStoreError> damagedLayoutFile(const QString& what)
{
    return unexpected(DSStoreError{QStringLiteral("The .DS_Store file is damaged: %1").arg(what)});
}

} // namespace vorlap
