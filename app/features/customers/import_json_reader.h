#pragma once

// A JSON reader for import files. Qt's reader sorts an object's keys and keeps only one of two
// equal keys; an import must show the columns in the order the file gives them and must refuse
// a record that names a field twice rather than silently drop one of its values. Nesting
// deeper than a record list of flat objects needs is refused, so a hostile file cannot
// exhaust the stack.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kp {

/// One JSON value as the file wrote it; objects keep their members in file order, repeats
/// included.
struct ImportJsonValue
{
    enum Type { Null, Bool, Number, String, Object, Array };
    Type type = Null;
    bool boolean = false;
    double number = 0;
    /// A number's literal as written ("20.0", "8690000000001").
    QString numberText;
    QString text;
    QList<std::pair<QString, ImportJsonValue>> members;
    QList<ImportJsonValue> elements;
};

/// The deepest nesting of lists and objects a file may have.
inline constexpr int kImportJsonMaxDepth = 64;

/// The value of a whole JSON text (RFC 8259, surrounding white space allowed); none for a
/// syntax error, trailing text or nesting past kImportJsonMaxDepth.
std::optional<ImportJsonValue> readImportJson(const QString &text);

} // namespace kp
