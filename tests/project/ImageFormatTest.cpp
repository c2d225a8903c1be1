// The image format a design asks for: stored only when it is not UDZO, read back by name,
// and a name this version cannot write refused rather than built as something else.
#include "project/VorlapProject.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vorlap;

// The test runs in two stages. First, each entry of imageFormats() goes through toJson and
// fromJson, and the "format" key must be written for every format except udzo. Second, raw JSON
// values are placed under "format", and fromJson must either give the expected format or fail with
// the listed code and message.
TEST(ImageFormatKey, StoredOnlyWhenNotUdzoAndNamesThisVersionCannotWriteRefused)
{
    for (const ImageFormatInfo& info : imageFormats()) {
        SCOPED_TRACE(info.name);
        VorlapProject project;
        project.format = info.format;
        const QJsonObject object = *project.toJson();
        // For udzo the key is left out, so the next check also shows that an object without
        // "format" reads back as udzo.
        EXPECT_EQ(object.contains(QStringLiteral("format")), info.format != ImageFormat::udzo);
        EXPECT_EQ(VorlapProject::fromJson(object)->format, info.format);
    }
    const struct {
        const char* json;
        std::optional<ImageFormat> format;
        ProjectError::Code code;
        const char* message;
    } cases[] = {
        {R"("ulmo")", ImageFormat::ulmo, {}, ""},
        {R"("ULFO")", std::nullopt, ProjectError::Code::unknownValue,
         R"(The value of "format" is "ULFO", not UDZO, ULMO or UDBZ.)"},
        {"7", std::nullopt, ProjectError::Code::wrongType, R"(The value of "format" is not a string.)"},
    };
    // The lowercase "ulmo" case reads as ulmo. "ULFO" is refused as unknown, and a number is
    // refused as the wrong type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QJsonObject object = *VorlapProject{}.toJson();
        // The value is wrapped in brackets and parsed as an array, so a bare scalar becomes a
        // QJsonValue. For example, "[7]" yields the number 7.
        object.insert(QStringLiteral("format"), QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0));
        const auto read = VorlapProject::fromJson(object);
        // ASSERT_EQ ends the case when success differs from what is expected. Because of the
        // short-circuit ||, the next two checks each test only their own side.
        ASSERT_EQ(bool(read), c.format.has_value());
        EXPECT_TRUE(!read || read->format == *c.format);
        EXPECT_TRUE(read || (read.error().code == c.code && read.error().message == QString::fromUtf8(c.message)))
            << read.error().message.toStdString();
    }
}
