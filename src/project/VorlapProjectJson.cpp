// The JSON form of a project: sizes as [width, height], points as [x, y].
#include "project/VorlapProject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace vorlap {

namespace {

Unexpected<ProjectError> failure(ProjectError::Code code, const QString& message)
{
    return unexpected(ProjectError{code, message});
}

// Wraps a key path for messages, so iconPositions.app becomes "iconPositions.app".
QString quoted(const QString& keyPath) { return QLatin1Char('"') + keyPath + QLatin1Char('"'); }

// ---- Encoding ----

// Collects the first non-finite number met while writing; JSON has no way to hold it.
class Writer {
public:
    // Both numbers are checked before the array is built. The array is returned even when a check
    // fails, and toJson then drops the object because of the recorded error.
    QJsonArray pair(const QString& keyPath, double first, double second)
    {
        check(keyPath, first);
        check(keyPath, second);
        return QJsonArray{first, second};
    }

    double number(const QString& keyPath, double value)
    {
        check(keyPath, value);
        return value;
    }

    // Holds only the first failure: check stops recording once this is set, so later non-finite
    // values never replace it.
    std::optional<ProjectError> error;

private:
    void check(const QString& keyPath, double value)
    {
        // The message shows the key path and the value as QString::number prints it, for example
        // an infinite iconSize under "iconSize".
        if (!error && !std::isfinite(value))
            error = ProjectError{ProjectError::Code::notFinite,
                                 QStringLiteral("The value of %1 is not a finite number (%2), and JSON cannot hold it.")
                                     .arg(quoted(keyPath), QString::number(value))};
    }
};

// ---- Decoding ----

Expected<QJsonValue, ProjectError> member(const QJsonObject& object, const QString& key, const QString& keyPath)
{
    // `key` is looked up in this object, while `keyPath` is the name shown in the message. A
    // missing "app" inside iconPositions is therefore reported as "iconPositions.app".
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return failure(ProjectError::Code::keyMissing, QStringLiteral("The key %1 is missing.").arg(quoted(keyPath)));
    return QJsonValue(found.value());
}

Expected<double, ProjectError> numberValue(const QJsonValue& value, const QString& what)
{
    // The parser refuses numbers beyond the double range, so every number here is finite.
    if (!value.isDouble())
        return failure(ProjectError::Code::wrongType, QStringLiteral("%1 is not a number.").arg(what));
    // Qt reads every JSON number, integers such as 128 included, as a Double value, so whole
    // numbers pass this test.
    return value.toDouble();
}

// A two-element array of numbers; elements after the first two are ignored.
Expected<std::pair<double, double>, ProjectError> numberPair(const QJsonObject& object, const QString& key,
                                                             const QString& keyPath)
{
    VORLAP_TRY_LET(value, member(object, key, keyPath));
    // A string, object or null here is refused as a whole rather than looked into.
    if (!value.isArray())
        return failure(ProjectError::Code::wrongType,
                       QStringLiteral("The value of %1 is not an array of two numbers.").arg(quoted(keyPath)));
    const QJsonArray array = value.toArray();
    // [540] fails here, and [540, 380, 1] passes with the 1 ignored.
    if (array.size() < 2)
        return failure(ProjectError::Code::wrongType,
                       QStringLiteral("The array %1 has fewer than two numbers.").arg(quoted(keyPath)));
    // `what` names the element, so a string in the first slot reads "The first element of
    // "windowSize" is not a number."
    VORLAP_TRY_LET(first, numberValue(array.at(0), QStringLiteral("The first element of %1").arg(quoted(keyPath))));
    VORLAP_TRY_LET(second, numberValue(array.at(1), QStringLiteral("The second element of %1").arg(quoted(keyPath))));
    return std::pair{first, second};
}

Expected<Point, ProjectError> point(const QJsonObject& object, const QString& key, const QString& keyPath)
{
    VORLAP_TRY_LET(pair, numberPair(object, key, keyPath));
    return Point{pair.first, pair.second};
}

// A string that may be left out; missing and null both mean none.
Expected<std::optional<QString>, ProjectError> optionalString(const QJsonObject& object, const QString& key)
{
    // object.value gives an Undefined value for a key that is not there, so one test covers a
    // missing key and an explicit null.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return failure(ProjectError::Code::wrongType,
                       QStringLiteral("The value of %1 is not a string.").arg(quoted(key)));
    // Any string is accepted, the empty one included; nothing here checks that the path exists.
    return std::optional(value.toString());
}

// The optional "format": absent means UDZO. A format this version cannot write is refused
// rather than quietly built as another one.
Expected<ImageFormat, ProjectError> imageFormat(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("format"));
    // Only a missing key falls back to UDZO. An explicit null is a wrong type here, unlike
    // optionalString, where null also means none.
    if (value.isUndefined())
        return ImageFormat::udzo;
    if (!value.isString())
        return failure(ProjectError::Code::wrongType, QStringLiteral("The value of \"format\" is not a string."));
    // A name not recognised comes back empty, and the message then lists the accepted names from
    // imageFormatNameList.
    const std::optional<ImageFormat> format = imageFormatFromName(value.toString());
    if (!format)
        return failure(
            ProjectError::Code::unknownValue,
            QStringLiteral("The value of \"format\" is \"%1\", not %2.").arg(value.toString(), imageFormatNameList()));
    return *format;
}

} // namespace

// Every number is passed through the writer before its error is looked at. When several are
// non-finite, the one reported is the first in the order windowSize, iconPositions.app,
// iconPositions.applications, iconSize.
Expected<QJsonObject, ProjectError> VorlapProject::toJson() const
{
    Writer writer;
    QJsonObject object;
    object.insert(QStringLiteral("appName"), appName);
    object.insert(QStringLiteral("windowSize"),
                  writer.pair(QStringLiteral("windowSize"), windowSize.width, windowSize.height));
    // Left out when there is no background, which fromJson reads back as none, so the field
    // survives a round trip.
    if (backgroundImagePath)
        object.insert(QStringLiteral("backgroundImagePath"), *backgroundImagePath);
    QJsonObject positions;
    positions.insert(QStringLiteral("app"),
                     writer.pair(QStringLiteral("iconPositions.app"), iconPositions.app.x, iconPositions.app.y));
    positions.insert(QStringLiteral("applications"),
                     writer.pair(QStringLiteral("iconPositions.applications"), iconPositions.applications.x,
                                 iconPositions.applications.y));
    object.insert(QStringLiteral("iconPositions"), positions);
    object.insert(QStringLiteral("iconSize"), writer.number(QStringLiteral("iconSize"), iconSize));
    // Left out for UDZO, so a default design's file reads the same to every version.
    if (format != ImageFormat::udzo)
        object.insert(QStringLiteral("format"), imageFormatName(format));
    if (appPath)
        object.insert(QStringLiteral("appPath"), *appPath);
    // The object built so far is thrown away, so a file is never written with a value that JSON
    // cannot hold.
    if (writer.error)
        return unexpected(*writer.error);
    return object;
}

// Starts from a default project and overwrites each field in a fixed order: appName, windowSize,
// backgroundImagePath, iconPositions, iconSize, format, appPath. The first failure is returned, so
// the error names the earliest bad key in that order.
Expected<VorlapProject, ProjectError> VorlapProject::fromJson(const QJsonObject& object)
{
    VorlapProject project;

    VORLAP_TRY_LET(name, member(object, QStringLiteral("appName"), QStringLiteral("appName")));
    if (!name.isString())
        return failure(ProjectError::Code::wrongType, QStringLiteral("The value of \"appName\" is not a string."));
    project.appName = name.toString();

    VORLAP_TRY_LET(size, numberPair(object, QStringLiteral("windowSize"), QStringLiteral("windowSize")));
    // The size is kept as stored: zero, negative or odd sizes pass here. Moving the project onto
    // the fixed canvas happens later, in normalized().
    project.windowSize = {size.first, size.second};

    VORLAP_TRY_LET(background, optionalString(object, QStringLiteral("backgroundImagePath")));
    project.backgroundImagePath = background;

    VORLAP_TRY_LET(positionsValue, member(object, QStringLiteral("iconPositions"), QStringLiteral("iconPositions")));
    if (!positionsValue.isObject())
        return failure(ProjectError::Code::wrongType,
                       QStringLiteral("The value of \"iconPositions\" is not an object."));
    const QJsonObject positions = positionsValue.toObject();
    VORLAP_TRY_LET(app, point(positions, QStringLiteral("app"), QStringLiteral("iconPositions.app")));
    VORLAP_TRY_LET(applications,
                   point(positions, QStringLiteral("applications"), QStringLiteral("iconPositions.applications")));
    // Both points must be present and valid, because a missing one is a keyMissing error rather
    // than a default position.
    project.iconPositions = {app, applications};

    VORLAP_TRY_LET(iconSizeValue, member(object, QStringLiteral("iconSize"), QStringLiteral("iconSize")));
    // The icon size is not checked for range here; a zero or negative size passes as stored.
    VORLAP_TRY_LET(iconSizeNumber, numberValue(iconSizeValue, QStringLiteral("The value of \"iconSize\"")));
    project.iconSize = iconSizeNumber;

    VORLAP_TRY_LET(format, imageFormat(object));
    project.format = format;
    VORLAP_TRY_LET(appPath, optionalString(object, QStringLiteral("appPath")));
    project.appPath = appPath;
    return project;
}

Expected<QByteArray, ProjectError> VorlapProject::encode() const
{
    // Encoding fails only when toJson fails, which happens on a non-finite number.
    VORLAP_TRY_LET(object, toJson());
    // QJsonObject keeps its keys sorted, so the file lists them alphabetically.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Expected<VorlapProject, ProjectError> VorlapProject::decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    // The offset in the message is the position in the byte array where parsing stopped.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(ProjectError::Code::notJson, QStringLiteral("The file is not valid JSON (%1 at byte %2).")
                                                        .arg(parseError.errorString())
                                                        .arg(parseError.offset));
    // A top-level array or scalar is valid JSON but holds no keys, so it is refused under the same
    // code as text that does not parse.
    if (!document.isObject())
        return failure(ProjectError::Code::notJson, QStringLiteral("The file does not hold a JSON object."));
    return fromJson(document.object());
}

} // namespace vorlap
