/*
 * Collects what an item of the source folder carries besides its data. Each extended attribute is
 * sorted into Finder info, resource fork or an ordinary HFS+ attribute. For an item that matches a
 * record by inode number and change time, the recorded Finder info and kept values fill what the
 * folder lacks. Small values are read at once and held inline. Larger ones and resource forks
 * carry a ValueSource, so that readSourceValue can fetch them later from the folder or the record
 * file and fail if their size has moved.
 */
#include "diskimage/hfsplus/SourceAttributes.h"

#include "diskimage/hfsplus/AttributeRecords.h"
#include "diskimage/hfsplus/UnicodeName.h"
#include "platform/ExtendedAttributes.h"

#include <algorithm>

namespace vorlap::diskimage::hfsplus {

namespace {

bool allZero(const std::array<uint8_t, 32>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

Result<void> addAttribute(SourceItem& item, const std::string& path, const std::string& name)
{
    std::vector<uint8_t> value;
    // A nonzero errno from the platform call becomes the failure, naming both the path and the
    // attribute.
    if (const int err = platform::readAttribute(path, name, value))
        return failWithErrno(path + ": attribute " + name, err);
    if (name == platform::finderInfoAttribute) {
        if (value.size() != 32)
            return fail(ErrorCode::invalidArgument, path + ": its Finder info (attribute " + name + ") holds " +
                                                        std::to_string(value.size()) + " bytes, not 32");
        item.finderInfo.emplace();
        std::copy(value.begin(), value.end(), item.finderInfo->begin());
        return {};
    }
    if (name == platform::resourceForkAttribute) {
        if (item.kind == ItemKind::Folder)
            return fail(ErrorCode::invalidArgument, path + ": a folder has no resource fork (attribute " + name + ")");
        // Only the size is kept now; the fork's bytes are read again from the folder when the
        // volume is written, since the ValueSource has no kept value.
        item.resourceForkSize = value.size();
        item.resourceFork = {name, std::nullopt};
        return {};
    }
    auto hfsName = utf16FromUtf8(name, maxAttributeNameUnits);
    if (!hfsName)
        return failWithin(path + ": attribute " + name + ": ", hfsName.error());
    SourceAttribute attribute{name, std::move(*hfsName), value.size(), {}, {name, std::nullopt}};
    // Values up to maxInlineAttributeBytes are kept in memory; a larger one keeps only its size
    // and is read once more when written.
    if (value.size() <= maxInlineAttributeBytes)
        attribute.inlineValue = std::move(value);
    item.attributes.push_back(std::move(attribute));
    return {};
}

// An unchanged item also has what the attachment kept for it: its Finder info, and values
// its file system refused.
Result<void> addRecorded(SourceItem& item, const ItemRecords& records)
{
    const ItemRecord& recorded = *item.recorded;
    // The folder's own Finder info wins, and an all-zero recorded one counts as none.
    if (!item.finderInfo && !allZero(recorded.finderInfo))
        item.finderInfo = recorded.finderInfo;
    for (const KeptValue& kept : recorded.kept) {
        if (kept.name == platform::resourceForkAttribute) {
            // A fork the folder already supplies is left as it is; a recorded fork on a folder or
            // a symlink is dropped.
            if (item.kind == ItemKind::File && item.resourceForkSize == 0) {
                item.resourceForkSize = kept.size;
                item.resourceFork = {kept.name, kept};
            }
            continue;
        }
        auto hfsName = utf16FromUtf8(kept.name, maxAttributeNameUnits);
        // A kept value is skipped when its name cannot be converted or the folder already has an
        // attribute with that HFS+ name, so live attributes win over recorded ones.
        if (!hfsName || std::any_of(item.attributes.begin(), item.attributes.end(),
                                    [&](const SourceAttribute& a) { return a.hfsName == *hfsName; }))
            continue;
        SourceAttribute attribute{kept.name, std::move(*hfsName), kept.size, {}, {kept.name, kept}};
        if (kept.size <= maxInlineAttributeBytes)
            VORLAP_TRY(records.read(kept, [&](const uint8_t* data, size_t size) -> Result<void> {
                attribute.inlineValue.insert(attribute.inlineValue.end(), data, data + size);
                return {};
            }));
        item.attributes.push_back(std::move(attribute));
    }
    return {};
}

} // namespace

Result<void> readSourceExtras(SourceItem& item, const std::string& path, const ItemRecords* records)
{
    if (records) {
        item.recorded = records->find(item.itemNumber, item.changeTime, item.changeNanoseconds);
        // A folder's record matched to a file, or the reverse, is ignored, so a reused inode
        // number cannot bring in another item's data.
        if (item.recorded && item.recorded->folder != (item.kind == ItemKind::Folder))
            item.recorded = nullptr;
    }
    std::vector<std::string> names;
    if (const int err = platform::listAttributes(path, names))
        return failWithErrno(path, err);
    for (const std::string& name : names)
        VORLAP_TRY(addAttribute(item, path, name));
    // Recorded values are added after all live attributes, so that the duplicate check in
    // addRecorded sees every one of them.
    if (item.recorded)
        VORLAP_TRY(addRecorded(item, *records));
    // Sorted by UTF-16 code units to match the order of the attributes file.
    std::sort(item.attributes.begin(), item.attributes.end(),
              [](const SourceAttribute& a, const SourceAttribute& b) { return a.hfsName < b.hfsName; });
    return {};
}

Result<void> readSourceValue(const std::string& path, const ValueSource& source, uint64_t size,
                             const ItemRecords* records,
                             const std::function<Result<void>(const uint8_t*, size_t)>& sink)
{
    if (source.kept) {
        // A recorded value needs the records and must still have the size seen while scanning.
        if (!records || source.kept->size != size)
            return fail(ErrorCode::sourceChanged, path + ": the record of attribute " + source.attribute + " changed");
        return records->read(*source.kept, sink);
    }
    std::vector<uint8_t> value;
    if (const int err = platform::readAttribute(path, source.attribute, value))
        return failWithErrno(path + ": attribute " + source.attribute, err);
    // The attribute is read again in full and must have the size the scan saw; otherwise the call
    // fails instead of writing a value of another length.
    if (value.size() != size)
        return fail(ErrorCode::sourceChanged,
                    path + ": attribute " + source.attribute + " changed while the volume was being written");
    return sink(value.data(), value.size());
}

} // namespace vorlap::diskimage::hfsplus
