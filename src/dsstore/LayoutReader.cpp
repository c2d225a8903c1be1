/*
 * Builds a FinderLayout from decoded .DS_Store entries. readFinderLayout makes two passes. The
 * first applies only the folder's "bwsp" records, so that in the second pass a "fwi0" record can
 * step aside when bounds are already set. The second pass handles icon positions, the icon view,
 * the classic window, the text size and the picture alias. Records about the folder itself carry
 * the name ".", while "Iloc" is taken for any name. Each reader checks the record's type, and the
 * fixed-size ones also check its length, failing through badRecord. Everything left over is listed
 * in otherRecords as name:code.
 */
#include "dsstore/LayoutReader.h"

#include "common/BigEndian.h"
#include "dsstore/PropertyListReader.h"

namespace vorlap {

namespace {

const QString folderName = QStringLiteral(".");

Unexpected<DSStoreError> badRecord(const DSStoreEntry& entry)
{
    return unexpected(DSStoreError{QStringLiteral("The .DS_Store record %1 of \"%2\" has a value of the wrong shape")
                                       .arg(QString::fromLatin1(entry.code), entry.name)});
}

// This returns nullopt when the key is absent or its value does not convert to a number.
std::optional<double> number(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    bool ok = false;
    const double result = value.toDouble(&ok);
    return value.isValid() && ok ? std::optional<double>(result) : std::nullopt;
}

Expected<void, DSStoreError> readIconView(const DSStoreEntry& entry, FinderLayout& layout)
{
    if (entry.type != "blob")
        return badRecord(entry);
    VORLAP_TRY_LET(view, readBinaryPlist(entry.bytes, {QStringLiteral("iconSize"), QStringLiteral("textSize"),
                                                       QStringLiteral("backgroundType"), QStringLiteral("arrangeBy"),
                                                       QStringLiteral("backgroundImageAlias")}));
    // These assignments replace any earlier value, including with nullopt when the key is missing.
    layout.iconSize = number(view, QStringLiteral("iconSize"));
    layout.textSize = number(view, QStringLiteral("textSize"));
    // The conversion truncates toward zero, so 2.7 becomes 2.
    if (const auto type = number(view, QStringLiteral("backgroundType")))
        layout.backgroundType = static_cast<int64_t>(*type);
    if (view.contains(QStringLiteral("arrangeBy")))
        layout.arrangeBy = view.value(QStringLiteral("arrangeBy")).toString();
    // Only a value of bytes type is taken as the alias; any other type leaves it unchanged.
    if (view.value(QStringLiteral("backgroundImageAlias")).typeId() == QMetaType::QByteArray)
        layout.backgroundAlias = view.value(QStringLiteral("backgroundImageAlias")).toByteArray();
    return {};
}

Expected<void, DSStoreError> readBrowserWindow(const DSStoreEntry& entry, FinderLayout& layout)
{
    if (entry.type != "blob")
        return badRecord(entry);
    VORLAP_TRY_LET(window, readBinaryPlist(entry.bytes, {QStringLiteral("WindowBounds")}));
    if (window.contains(QStringLiteral("WindowBounds")))
        layout.windowBounds = parseWindowBounds(window.value(QStringLiteral("WindowBounds")).toString());
    return {};
}

// The classic window record: top, left, bottom, right as 16-bit numbers, then the view.
Expected<void, DSStoreError> readClassicWindow(const DSStoreEntry& entry, FinderLayout& layout)
{
    if (entry.type != "blob" || entry.bytes.size() < 8)
        return badRecord(entry);
    if (layout.windowBounds)
        return {}; // bwsp wins where both are present, as in the Finder
    const auto* p = reinterpret_cast<const uint8_t*>(entry.bytes.constData());
    // For example, top 100, left 200, bottom 500 and right 800 give left 200, top 100, width 600
    // and height 400.
    const int64_t top = loadBE16(p), left = loadBE16(p + 2), bottom = loadBE16(p + 4), right = loadBE16(p + 6);
    layout.windowBounds = WindowBounds{left, top, right - left, bottom - top};
    return {};
}

Expected<void, DSStoreError> readIconPosition(const DSStoreEntry& entry, FinderLayout& layout)
{
    if (entry.type != "blob" || entry.bytes.size() < 8)
        return badRecord(entry);
    const auto* p = reinterpret_cast<const uint8_t*>(entry.bytes.constData());
    // Only the first 8 bytes are read, as two big-endian 32-bit coordinates; any extra bytes are
    // ignored.
    layout.icons.append(IconPosition{entry.name, loadBE32(p), loadBE32(p + 4)});
    return {};
}

} // namespace

QString backgroundTypeName(int64_t type)
{
    switch (type) {
    case 0: return QStringLiteral("default");
    case 1: return QStringLiteral("colour");
    case 2: return QStringLiteral("picture");
    // Unknown types are shown as their number, so 7 becomes "7".
    default: return QString::number(type);
    }
}

Expected<FinderLayout, DSStoreError> readFinderLayout(const QList<DSStoreEntry>& entries)
{
    FinderLayout layout;
    // bwsp before fwi0 whatever their order: the newer record decides.
    for (const DSStoreEntry& entry : entries)
        if (entry.name == folderName && entry.code == "bwsp")
            VORLAP_TRY(readBrowserWindow(entry, layout));
    for (const DSStoreEntry& entry : entries) {
        const bool folder = entry.name == folderName;
        // "Iloc" records describe items inside the folder, so they are not limited to ".".
        if (entry.code == "Iloc") {
            VORLAP_TRY(readIconPosition(entry, layout));
        } else if (folder && entry.code == "icvp") {
            VORLAP_TRY(readIconView(entry, layout));
        } else if (folder && entry.code == "fwi0") {
            VORLAP_TRY(readClassicWindow(entry, layout));
        } else if (folder && entry.code == "icvt" && !layout.textSize) {
            layout.textSize = static_cast<double>(entry.number);
        } else if (folder && entry.code == "pict" && entry.type == "blob" && !layout.backgroundAlias) {
            layout.backgroundAlias = entry.bytes;
        } else if (!(folder && entry.code == "bwsp")) {
            layout.otherRecords.append(entry.name + QLatin1Char(':') + QString::fromLatin1(entry.code));
        }
    }
    return layout;
}

} // namespace vorlap
