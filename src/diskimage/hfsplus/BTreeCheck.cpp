/*
 * Checks a B-tree file in three steps that must run in order: checkHeaderNode reads the header
 * record and node size and gathers the node bitmap from the header node and its map-node chain;
 * walkFromRoot visits the index and leaf nodes level by level; checkCountsAndMap judges leaf key
 * order, the free count and every map bit against what the walk found. The shared `used` set
 * records each node reached and stops loops, and `leaves` collects leaf records as spans into the
 * file. Problems accumulate as text; a step stops early only where reading on could go out of
 * bounds.
 */
#include "diskimage/hfsplus/BTreeCheck.h"

#include "common/BigEndian.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr size_t smallestNode = 512;
constexpr size_t largestNode = 32768;

// Counts the 2-byte length field too: a stored key length of 6 gives 8.
size_t keyBytesOf(RecordSpan record) { return 2 + size_t{loadBE16(record.data)}; }

int compareNumbers(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

struct TreeChecker {
    TreeChecker(const std::vector<uint8_t>& treeFile, const TreeRules& treeRules, std::vector<std::string>& found)
        : file(treeFile), rules(treeRules), problems(found)
    {
    }

    const std::vector<uint8_t>& file;
    const TreeRules& rules;
    std::vector<std::string>& problems;
    BTreeHeaderRecord header;
    size_t nodeSize = 0;
    uint32_t totalNodes = 0; // the nodes the file really holds
    // Node 0, the header node, counts as used from the start, so a link or root pointing at it is
    // caught as a revisit.
    std::set<uint32_t> used = {0};
    std::vector<uint8_t> mapBits;
    std::vector<RecordSpan> leaves;

    void problem(const std::string& text) { problems.push_back(rules.name + ": " + text); }
    const uint8_t* node(uint32_t n) const { return file.data() + size_t{n} * nodeSize; }

    bool checkHeaderNode();
    void collectMapBits(const NodeView& headerNode);
    void walkFromRoot();
    bool checkNodeRecords(const NodeView& view, uint32_t n, bool leaf, const std::vector<uint8_t>& expectedFirstKey,
                          std::vector<uint32_t>& children, std::vector<std::vector<uint8_t>>& childKeys);
    void checkCountsAndMap();
};

bool TreeChecker::checkHeaderNode()
{
    // The header record is read from node 0 before the node size is known, so at least the
    // smallest node size must be present.
    if (file.size() < smallestNode) {
        problem("too small for a header node");
        return false;
    }
    header = BTreeHeaderRecord::decode(file.data() + nodeDescriptorSize);
    nodeSize = header.nodeSize;
    // With the file holding a whole number of nodes, every node index below totalNodes stays
    // inside it.
    if (nodeSize < smallestNode || nodeSize > largestNode || file.size() % nodeSize != 0) {
        problem("bad node size");
        return false;
    }
    auto headerNode = NodeView::parse(file.data(), nodeSize);
    if (!headerNode || headerNode->descriptor().kind != NodeKind::Header || headerNode->recordCount() != 3 ||
        headerNode->record(0).size != headerRecordSize || headerNode->descriptor().height != 0) {
        problem("invalid header node");
        return false;
    }
    if (header.maxKeyLength != rules.maxKeyLength || header.attributes != rules.attributes)
        problem("wrong maxKeyLength or attributes");
    totalNodes = static_cast<uint32_t>(std::min<size_t>(file.size() / nodeSize, UINT32_MAX));
    if (header.totalNodes != totalNodes)
        problem("totalNodes does not match the fork size");
    if (rules.ourLayout && (header.clumpSize == 0 || header.clumpSize % rules.blockSize != 0))
        problem("bad clump size");
    collectMapBits(*headerNode);
    return true;
}

void TreeChecker::collectMapBits(const NodeView& headerNode)
{
    const RecordSpan headerMap = headerNode.record(2);
    mapBits.assign(headerMap.data, headerMap.data + headerMap.size);
    // The chain ends at a link of 0; a link past the last node or to a node already seen is
    // reported and ends it, so a looping chain terminates.
    for (uint32_t m = headerNode.descriptor().fLink; m != 0;) {
        if (m >= totalNodes || used.count(m)) {
            problem("bad map node chain");
            break;
        }
        used.insert(m);
        auto map = NodeView::parse(node(m), nodeSize);
        if (!map || map->descriptor().kind != NodeKind::Map || map->recordCount() != 1) {
            problem("invalid map node");
            break;
        }
        mapBits.insert(mapBits.end(), map->record(0).data, map->record(0).data + map->record(0).size);
        m = map->descriptor().fLink;
    }
    // One bit per node: 4,096 nodes need at least 512 map bytes.
    if (mapBits.size() * 8 < totalNodes)
        problem("the map records do not cover every node");
}

// Checks the records of one node reached from the root; collects the children of an
// index node with their keys. False when the walk cannot go on.
bool TreeChecker::checkNodeRecords(const NodeView& view, uint32_t n, bool leaf,
                                   const std::vector<uint8_t>& expectedFirstKey, std::vector<uint32_t>& children,
                                   std::vector<std::vector<uint8_t>>& childKeys)
{
    const RecordSpan first = view.record(0);
    const size_t firstKeyBytes = keyBytesOf(first);
    // The size checks come before memcmp, so a parent key longer than the child's record is
    // reported without reading past it.
    if (!expectedFirstKey.empty() && (expectedFirstKey.size() != firstKeyBytes || firstKeyBytes > first.size ||
                                      std::memcmp(expectedFirstKey.data(), first.data, firstKeyBytes) != 0))
        problem("index key differs from its child's first key");
    for (uint16_t r = 0; r < view.recordCount(); ++r) {
        const RecordSpan rec = view.record(r);
        const size_t keyBytes = keyBytesOf(rec);
        // A bad record is skipped; children and their keys are appended together, so the two lists
        // stay aligned.
        if (keyBytes % 2 != 0 || keyBytes > rec.size) {
            problem("bad key length");
            continue;
        }
        if (leaf) {
            leaves.push_back(rec);
            continue;
        }
        // Without variable-length index keys every index key has 2 + maxKeyLength bytes.
        if (!(rules.attributes & variableIndexKeysAttribute) && keyBytes != size_t{2} + rules.maxKeyLength)
            problem("fixed index key of the wrong size");
        if (rec.size < keyBytes + 4) {
            problem("node " + std::to_string(n) + " has an index record without a child");
            return false;
        }
        children.push_back(loadBE32(rec.data + keyBytes));
        childKeys.emplace_back(rec.data, rec.data + keyBytes);
    }
    return true;
}

void TreeChecker::walkFromRoot()
{
    uint32_t leafRecords = 0, firstLeaf = 0, lastLeaf = 0;
    // A root of 0 means an empty tree, whose header must then report no leaf records and no first
    // or last leaf.
    if (header.rootNode != 0) {
        // Level by level, each level's nodes left to right: every node is read once.
        std::vector<uint32_t> level = {header.rootNode};
        std::vector<std::vector<uint8_t>> expectedFirstKeys = {{}};
        // Leaves have height 1; each pass descends one level, so the loop ends at the leaves or
        // when a level has no nodes.
        int height = header.treeDepth;
        while (!level.empty() && height >= 1) {
            std::vector<uint32_t> next;
            std::vector<std::vector<uint8_t>> nextKeys;
            for (size_t i = 0; i < level.size(); ++i) {
                const uint32_t n = level[i];
                // A failed insert means the node was already seen as a map node or earlier in the
                // walk; stopping keeps a cyclic tree from being walked forever.
                if (n >= totalNodes || !used.insert(n).second) {
                    problem("node reached twice or out of range");
                    return;
                }
                auto view = NodeView::parse(node(n), nodeSize);
                if (!view) {
                    problem(view.error().message);
                    return;
                }
                const NodeDescriptor& d = view->descriptor();
                const bool leaf = height == 1;
                // An empty node is reported and skipped, since it has no first key to compare and
                // no children.
                if (d.kind != (leaf ? NodeKind::Leaf : NodeKind::Index) || d.height != height || d.numRecords == 0) {
                    problem("node " + std::to_string(n) + " has the wrong kind or height");
                    if (d.numRecords == 0)
                        continue;
                }
                // Siblings are the neighbours across the whole level, not just under one parent:
                // the first node's bLink and the last node's fLink must be 0.
                if (d.bLink != (i > 0 ? level[i - 1] : 0) || d.fLink != (i + 1 < level.size() ? level[i + 1] : 0))
                    problem("node " + std::to_string(n) + " has wrong sibling links");
                if (!checkNodeRecords(*view, n, leaf, expectedFirstKeys[i], next, nextKeys))
                    return;
                if (leaf) {
                    leafRecords += d.numRecords;
                    // Node 0 is already in `used`, so no leaf can be 0 and 0 means none seen yet.
                    if (firstLeaf == 0)
                        firstLeaf = n;
                    lastLeaf = n;
                }
            }
            level = std::move(next);
            expectedFirstKeys = std::move(nextKeys);
            --height;
        }
        if (!level.empty())
            problem("tree deeper than its header says");
    }
    if (header.leafRecords != leafRecords || header.firstLeafNode != firstLeaf || header.lastLeafNode != lastLeaf)
        problem("header record does not match the leaves");
}

void TreeChecker::checkCountsAndMap()
{
    const KeyOrder order = rules.keyOrder ? rules.keyOrder : KeyOrder(binaryKeyOrder);
    for (size_t i = 1; i < leaves.size(); ++i)
        if (order(leaves[i - 1], leaves[i]) >= 0)
            problem("keys out of order at leaf record " + std::to_string(i));
    // With 10 nodes and the header, root and two leaves used, freeNodes must be 6.
    if (header.freeNodes != totalNodes - used.size())
        problem("wrong free node count");
    // Bits run from the most significant: node 0 is 0x80 of byte 0, node 9 is 0x40 of byte 1.
    const auto mapBit = [&](size_t n) { return n / 8 < mapBits.size() && (mapBits[n / 8] & (0x80 >> (n % 8))) != 0; };
    for (uint32_t n = 0; n < totalNodes; ++n) {
        if (mapBit(n) != (used.count(n) > 0))
            problem("map bit of node " + std::to_string(n) + " is wrong");
        if (rules.ourLayout && !used.count(n) &&
            std::any_of(node(n), node(n) + nodeSize, [](uint8_t b) { return b != 0; }))
            problem("unused node " + std::to_string(n) + " is not erased");
    }
    // Only the first set bit past the last node is reported.
    for (size_t bit = totalNodes; bit < mapBits.size() * 8; ++bit) {
        if (mapBit(bit)) {
            problem("map bit set past the last node");
            break;
        }
    }
}

} // namespace

int binaryKeyOrder(RecordSpan a, RecordSpan b)
{
    const size_t la = loadBE16(a.data), lb = loadBE16(b.data);
    // Compares the bytes after the length field over the shorter key, then the lengths, so a
    // prefix orders first.
    const int c = std::memcmp(a.data + 2, b.data + 2, std::min(la, lb));
    return c != 0 ? c : compareNumbers(la, lb);
}

int extentKeyOrder(RecordSpan a, RecordSpan b)
{
    // keyLength(2) forkType(1) pad(1) fileID(4) startBlock(4)
    if (keyBytesOf(a) < 12 || keyBytesOf(b) < 12)
        return binaryKeyOrder(a, b);
    // Offsets: file ID at 4, fork type at 2, start block at 8; keys under 12 bytes were ordered by
    // bytes instead.
    if (int c = compareNumbers(loadBE32(a.data + 4), loadBE32(b.data + 4)))
        return c;
    if (int c = compareNumbers(a.data[2], b.data[2]))
        return c;
    return compareNumbers(loadBE32(a.data + 8), loadBE32(b.data + 8));
}

int attributeKeyOrder(RecordSpan a, RecordSpan b)
{
    // keyLength(2) pad(2) fileID(4) startBlock(4) nameLength(2) name(2n)
    const auto nameUnits = [](RecordSpan r) {
        const size_t key = keyBytesOf(r);
        // The stated name length is clamped to what the key holds: an 18-byte key claiming 5 units
        // compares 2; keys under 14 bytes get SIZE_MAX and fall back to byte order.
        return key < 14 ? SIZE_MAX : std::min<size_t>(loadBE16(r.data + 12), (key - 14) / 2);
    };
    const size_t na = nameUnits(a), nb = nameUnits(b);
    if (na == SIZE_MAX || nb == SIZE_MAX)
        return binaryKeyOrder(a, b);
    if (int c = compareNumbers(loadBE32(a.data + 4), loadBE32(b.data + 4)))
        return c;
    for (size_t i = 0; i < std::min(na, nb); ++i)
        if (int c = compareNumbers(loadBE16(a.data + 14 + 2 * i), loadBE16(b.data + 14 + 2 * i)))
            return c;
    // After equal leading units the shorter name orders first; the start block decides only
    // between equal names.
    if (int c = compareNumbers(na, nb))
        return c;
    return compareNumbers(loadBE32(a.data + 8), loadBE32(b.data + 8));
}

std::vector<RecordSpan> checkBTree(const std::vector<uint8_t>& file, const TreeRules& rules,
                                   std::vector<std::string>& problems)
{
    TreeChecker checker(file, rules, problems);
    // Later steps need nodeSize and totalNodes from here, so an unreadable header ends the check
    // with no leaves.
    if (!checker.checkHeaderNode())
        return {};
    checker.walkFromRoot();
    checker.checkCountsAndMap();
    return std::move(checker.leaves);
}

} // namespace vorlap::diskimage::hfsplus
