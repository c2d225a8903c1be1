/*
 * Parses the window bounds text into four signed integers with one anchored pattern, returning
 * nullopt for any other shape.
 */
#include "dsstore/WindowBounds.h"

#include <QRegularExpression>

namespace vorlap {

std::optional<WindowBounds> parseWindowBounds(const QString& text)
{
    // Each number has at most 15 digits, so toLongLong cannot overflow int64.
    static const QRegularExpression shape(QStringLiteral(
        R"(^\{\{\s*(-?\d{1,15})\s*,\s*(-?\d{1,15})\s*\}\s*,\s*\{\s*(-?\d{1,15})\s*,\s*(-?\d{1,15})\s*\}\}$)"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return WindowBounds{match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong(),
                        match.captured(4).toLongLong()};
}

} // namespace vorlap
