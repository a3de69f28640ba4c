#pragma once

// Customer and product files a shop prepared in a spreadsheet ("CSV UTF-8") or as JSON, turned
// into checked records or into error texts that say what to fix. Nothing here writes: the
// import screen calls validateImportFile() to preview a file, and the writer calls it again
// right before writing, so a file is never written on an older reading.
//
//   const ImportParseResult parsed = validateImportFile(text, ImportKind::customers);
//   if (parsed.importable()) ... parsed.records ...
//   else ... parsed.errors ...   // "Satır 7: Birim tanınmıyor"
//
// Cells are kept exactly as typed (trimmed only): a cell that begins with "=", "+", "-" or "@"
// is text like any other and is never read as a formula.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kp {

/// Which list a file is read into.
enum class ImportKind {
    customers,
    products,
};

/// The most text one file may hold (2 MB); the file itself is held to as many bytes.
inline constexpr qsizetype kImportMaxChars = 2'097'152;
/// The most data rows one file may hold.
inline constexpr int kImportMaxRecords = 5000;
/// The longest name a record may have.
inline constexpr int kImportMaxNameLength = 200;

/// A file that cannot be read as a table at all (its message is a translated text).
class ImportFormatError : public std::runtime_error
{
public:
    explicit ImportFormatError(QString message)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
    { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// One checked data row.
struct ImportRecord
{
    /// The row's place in the file's table of rows, the header being 1 (for JSON the first
    /// record is 2).
    int lineNumber = 0;
    /// The header's column names, in header order.
    QStringList columns;
    /// The trimmed cells, one per column.
    QStringList values;

    /// The cell of a column, or none when the file has no such column.
    std::optional<QString> field(const QString &column) const;
    /// The cell of a column; empty when the file has no such column.
    QString text(const QString &column) const { return field(column).value_or(QString()); }
};

/// What a file gives: its records and the texts of what is wrong with it, both in file order.
struct ImportParseResult
{
    QList<ImportRecord> records;
    QStringList errors;

    /// No error and at least one record.
    bool importable() const { return errors.isEmpty() && !records.isEmpty(); }
};

/// The column names a kind accepts, required ones first.
QStringList importColumns(ImportKind kind);

/// Reads and checks a whole file. Never throws for a bad file: a problem with the file as a
/// whole is its only error, a problem with a row is "Satır <n>: <message>".
ImportParseResult validateImportFile(const QString &text, ImportKind kind);

/// The rows of a CSV text, cells untrimmed; ";" separates cells when the first line holds
/// one, else ",". Throws ImportFormatError for a misplaced or unclosed quote.
QList<QStringList> parseImportCsv(const QString &text);

/// The same table (first row = header) built from a JSON list of flat objects, keys mapped to
/// column names. Throws ImportFormatError.
QList<QStringList> importRecordsFromJson(const QString &text);

/// True when the text, after leading white space, begins with "[" or "{".
bool looksLikeJson(const QString &text);

/// A decimal as a file writes it: "," or "." as decimal point, empty as 0; none when the text
/// is not a finite number of at least 0.
std::optional<double> importAmount(const QString &cell);

/// A units-per-box cell: empty as 1; none unless a whole number of at least 1.
std::optional<qint64> importUnitsPerBox(const QString &cell);

} // namespace kp
