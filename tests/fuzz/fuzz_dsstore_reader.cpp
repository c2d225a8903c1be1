// Fuzz target: the .DS_Store decoder (block store, record tree, layout records, the
// property lists inside) and the alias decoder, on arbitrary bytes. Each must end in a
// value or a clear error; never a crash, a hang or an allocation out of proportion.
#include "dsstore/AliasReader.h"
#include "dsstore/DSStoreWriter.h"
#include "dsstore/LayoutReader.h"
#include "dsstore/RecordTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)vorlap::readAliasRecord(bytes);
    const auto entries = vorlap::readDSStore(bytes);
    if (!entries)
        return 0;
    const auto layout = vorlap::readFinderLayout(*entries);
    if (layout && layout->backgroundAlias)
        (void)vorlap::readAliasRecord(*layout->backgroundAlias);
    return 0;
}

// A layout file as a build writes it, and its alias record alone.
extern "C" void VorlapFuzzSeeds(void (*add)(const uint8_t* data, size_t size))
{
    const auto alias = vorlap::makeAliasRecord(
        vorlap::AliasTarget{"Fuzz", "/Volumes/Fuzz", ".background", "b.png", 17, 18, 3600, 7200});
    if (!alias)
        return;
    add(reinterpret_cast<const uint8_t*>(alias->constData()), static_cast<size_t>(alias->size()));
    const auto file = vorlap::DSStoreWriter::serialize(
        {vorlap::DSStoreRecord::vSrn(), vorlap::DSStoreRecord::icvl(),
         vorlap::DSStoreRecord::bwsp("{{100, 100}, {540, 408}}"), vorlap::DSStoreRecord::iloc("Fuzz.app", 150, 190),
         vorlap::DSStoreRecord::iloc("Applications", 400, 190), vorlap::DSStoreRecord::icvp(128, 2, *alias)});
    if (file)
        add(reinterpret_cast<const uint8_t*>(file->constData()), static_cast<size_t>(file->size()));
}
