// `vorlap build --format`: the name checked and the project's choice overridden. The
// build asks the disk-image tool for the format in the request (ImageFormatChoiceTest).
#include "cli/BuildCommand.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vorlap;
using namespace vorlap::cli;
using namespace vorlap::test;

TEST(FormatOption, NamesAreCheckedAndOverrideTheProject)
{
    BuildCorner corner{DiskTool::standIn};
    VorlapProject saved;
    saved.format = ImageFormat::udbz;
    writeFile(corner.path(QStringLiteral("design.vorlap")), *saved.encode());
    const QStringList base = {
        "--app", corner.appPath(), "--output", corner.path("out/x.dmg"), "--project", corner.path("design.vorlap")};

    EXPECT_EQ(buildConfigFor(*parseBuildArguments(base))->format, ImageFormat::udbz);
    EXPECT_EQ(buildConfigFor(*parseBuildArguments(base + QStringList{"--format", "ulmo"}))->format, ImageFormat::ulmo);
    const auto refused = parseBuildArguments(base + QStringList{"--format", "UDRW"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, QStringLiteral("--format takes UDZO, ULMO or UDBZ, not \"UDRW\""));
}
