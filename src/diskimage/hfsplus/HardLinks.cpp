/*
 * Rewrites a source tree so that files sharing an inode number become link items that point at one
 * appended target in a private folder. gatherHardLinks groups files by inode number, orders each
 * group by depth-first rank, then adds the private folder once and one target per group, which
 * copies the first link and leaves the links empty. linkTargetNumber parses the "iNode<number>"
 * names targets are later given.
 */
#include "diskimage/hfsplus/HardLinks.h"

#include "common/BigEndian.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <unordered_map>

namespace vorlap::diskimage::hfsplus {

const std::u16string privateDataFolderName = std::u16string(4, u'\0') + u"HFS+ Private Data";

std::optional<uint32_t> linkTargetNumber(const std::u16string& name)
{
    const std::u16string prefix = u"iNode";
    // One to ten digits after "iNode"; ten is the most needed for UINT32_MAX, 4294967295.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    uint64_t number = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return std::nullopt;
        // A 64-bit sum holds any ten digits, so "iNode4294967296" is parsed and then rejected by
        // the range check.
        number = number * 10 + (name[i] - u'0');
    }
    if (number > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

namespace {

// As macOS makes it: no permissions, invisible and name-locked to the Finder, dated with
// the volume.
uint32_t addPrivateFolder(SourceTree& tree)
{
    const SourceItem& root = tree.items[0];
    SourceItem folder;
    folder.kind = ItemKind::Folder;
    folder.role = ItemRole::PrivateFolder;
    folder.hfsName = privateDataFolderName;
    folder.mode = S_IFDIR;
    // All four times are set from the root's creation time.
    folder.createTime = folder.modifyTime = folder.changeTime = folder.accessTime = root.createTime;
    folder.finderInfo.emplace();
    storeBE16(folder.finderInfo->data() + 8, 0x5000);      // kIsInvisible, kNameLocked
    storeBE32(folder.finderInfo->data() + 10, 0x40004000); // its place in a window, far off
    const auto index = static_cast<uint32_t>(tree.items.size());
    tree.items.push_back(std::move(folder));
    tree.items[0].children.push_back(index);
    return index;
}

void addLinkTarget(SourceTree& tree, uint32_t privateFolder, const std::vector<uint32_t>& links)
{
    // The target copies the first link in walk order, taking its size, resource fork, Finder info
    // and attributes before the loop below clears them on every link.
    SourceItem target = tree.items[links.front()];
    target.role = ItemRole::LinkTarget;
    target.parent = privateFolder;
    // Links point both ways: the target's peer is its first link, and each link's peer is the
    // target.
    target.peer = links.front();
    target.links = links;
    target.name.clear();
    target.hfsName.clear(); // "iNode<ID>", once it has an ID
    const auto index = static_cast<uint32_t>(tree.items.size());
    tree.items.push_back(std::move(target));
    tree.items[privateFolder].children.push_back(index);
    for (const uint32_t link : links) {
        SourceItem& item = tree.items[link];
        item.role = ItemRole::HardLink;
        item.peer = index;
        // With size zero, placeForks gives a link empty runs; its content is placed once, with the
        // target.
        item.size = item.resourceForkSize = 0;
        item.finderInfo.reset();
        item.attributes.clear();
    }
}

// Each item's place in a depth-first walk of the tree, each folder's items in catalog
// order: the order a reader meets the links in.
std::vector<uint32_t> depthFirstRanks(const SourceTree& tree)
{
    std::vector<uint32_t> ranks(tree.items.size(), 0);
    uint32_t next = 0;
    // The root is met first and gets rank 0; children are pushed reversed so they come off in
    // catalog order.
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t item = pending.back();
        pending.pop_back();
        ranks[item] = next++;
        const auto& children = tree.items[item].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return ranks;
}

} // namespace

void gatherHardLinks(SourceTree& tree)
{
    std::unordered_map<uint64_t, size_t> groupOf;
    std::vector<std::vector<uint32_t>> groups; // in the order of their first link
    const auto count = static_cast<uint32_t>(tree.items.size());
    for (uint32_t i = 1; i < count; ++i) {
        const SourceItem& item = tree.items[i];
        // Only files naming at least two links can share content; folders and single-link files
        // are left as they are.
        if (item.kind != ItemKind::File || item.linkCount < 2)
            continue;
        // emplace returns the existing group for an inode number already met, so groups keep the
        // order of their first item.
        const auto [group, added] = groupOf.emplace(item.itemNumber, groups.size());
        if (added)
            groups.emplace_back();
        groups[group->second].push_back(i);
    }
    // Ranks are taken before any item is appended, so they cover exactly the items being grouped.
    const std::vector<uint32_t> ranks = depthFirstRanks(tree);
    uint32_t privateFolder = 0;
    for (auto& links : groups) {
        std::sort(links.begin(), links.end(), [&](uint32_t a, uint32_t b) { return ranks[a] < ranks[b]; });
        if (links.size() < 2)
            continue; // its other names lie outside the folder
        // The private folder is added only when some group needs it, so a tree without hard links
        // is unchanged.
        if (privateFolder == 0)
            privateFolder = addPrivateFolder(tree);
        addLinkTarget(tree, privateFolder, links);
    }
}

} // namespace vorlap::diskimage::hfsplus
