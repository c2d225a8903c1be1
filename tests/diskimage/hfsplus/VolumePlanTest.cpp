// The IDs and dates planVolume promises are the ones writeVolume then stores, whether the
// folder's item numbers can be the IDs (hard links among them) or not, and in a
// reproducible volume. An alias made from the plan finds its items only if they agree.
#include "diskimage/ByteSource.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/HfsTestSupport.h"
#include "diskimage/hfsplus/ItemRecords.h"
#include "diskimage/hfsplus/VolumeReader.h"
#include "diskimage/hfsplus/VolumeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlap::diskimage;
using namespace vorlap::diskimage::hfsplus;
using namespace vorlap::test::hfs;

TEST(VolumePlan, PlannedIdsAndDatesAreTheWrittenOnes)
{
    const struct {
        const char* name;
        bool hardLink;
        std::optional<int64_t> epoch;
        // The planned IDs are expected to follow tree order only in the reproducible case.
        bool expectTreeOrder; // IDs 16, 17, ... rather than item numbers
        bool recorded;        // the binary as an attachment recorded it, unchanged since
    } cases[] = {
        {"item numbers", false, std::nullopt, false, false},
        {"a hard link keeps item numbers", true, std::nullopt, false, false},
        {"reproducible", false, 1700000000, true, false},
        {"recorded", true, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string src = dir.path("src");
        makeFolder(src);
        makeFolder(src + "/Z.app");
        writeFile(src + "/Z.app/binary", patternBytes(9000, 1));
        makeFolder(src + "/.background");
        writeFile(src + "/.background/picture.png", "png");
        writeFile(src + "/.DS_Store", "");
        // A second name for the binary, so the folder has a hard link in it.
        if (c.hardLink) {
            ASSERT_EQ(::link((src + "/Z.app/binary").c_str(), (src + "/Z.app/again").c_str()), 0);
        }
        // An 8 MiB volume (8 << 20 bytes) named "Plan", with the case's epoch or none.
        VolumeOptions options = attachedFolderOptions("Plan", 8 << 20, c.epoch);
        // A record matching the binary's inode and change time, so it counts as unchanged and its
        // stored ID 4242 and dates must be reused.
        if (c.recorded) {
            struct stat st {};
            ASSERT_EQ(::lstat((src + "/Z.app/binary").c_str(), &st), 0);
            ItemRecord record;
            record.itemNumber = st.st_ino;
            record.changeSeconds = st.st_ctim.tv_sec;
            record.changeNanoseconds = static_cast<uint32_t>(st.st_ctim.tv_nsec);
            record.id = 4242;
            record.dates.create = 3000000000u;
            record.bsd.fileMode = S_IFREG | 0644;
            auto writer = ItemRecordWriter::create(dir.path("items"));
            ASSERT_TRUE(writer && writer->finish({}, {record}));
            options.records = *ItemRecords::open(dir.path("items"));
        }
        // Only these items are compared; entries that are not planned, such as Z.app and
        // .DS_Store, are skipped below.
        const std::vector<std::string> paths = {".background", ".background/picture.png", "Z.app/binary"};
        const auto plan = planVolume(src, paths, options);
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        // Planning fails when a listed path does not exist in the source folder.
        EXPECT_FALSE(planVolume(src, {".background/missing.png"}, options).has_value());
        if (c.expectTreeOrder) { // .background sorts first at the root, its picture right after
            EXPECT_EQ(plan->items[0].id, 16u);
            EXPECT_EQ(plan->items[1].id, 17u);
        }

        // The volume is written on its own, without the plan, so any agreement below comes from
        // the two working alike.
        ASSERT_TRUE(writeVolume(src, dir.path("v.img"), options).has_value());
        auto file = FileByteSource::open(dir.path("v.img"));
        ASSERT_TRUE(file.has_value());
        auto reader = VolumeReader::open(**file);
        ASSERT_TRUE(reader.has_value());
        EXPECT_EQ((*reader)->info().createDate, plan->createDate);
        const auto entries = (*reader)->list();
        ASSERT_TRUE(entries.has_value());
        for (const auto& entry : *entries) {
            // The entry's index in `paths`, which is also its index in the plan's items; an index
            // equal to the list's size means it is not planned.
            const auto planned = std::find(paths.begin(), paths.end(), entry.path) - paths.begin();
            if (planned == static_cast<long>(paths.size()))
                continue;
            EXPECT_EQ(entry.id, plan->items[planned].id) << entry.path;
            // The plan keeps an HFS date and the reader gives Unix seconds, so the planned date is
            // converted before comparing.
            EXPECT_EQ(unixFromHfsDate(plan->items[planned].createDate), entry.createTime) << entry.path;
            if (c.epoch) {
                // In a reproducible volume every planned item is stored with owner 99.
                EXPECT_EQ(entry.ownerId, 99u);
            }
            if (c.recorded && entry.path == "Z.app/binary") {
                EXPECT_EQ(entry.id, 4242u);
            }
        }
    }
}
