/*
 * Turns the text of a CSV or JSON import file into checked records. validateImportFile() picks the
 * parser, and both parsers deliver the same shape, a list of rows with the header first, so the
 * later checks do not care about the format. A problem with the file as a whole is thrown through
 * fail() and ends the run with a single error. A problem in one row is collected under its number
 * while the other rows go on, so a result can hold both records and errors.
 */
#include "features/customers/import_file_rules.h"

#include "core/money.h"
#include "core/translation_service.h"
#include "features/customers/import_json_reader.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace kp {

namespace {

const QString kName = QStringLiteral("ad");
const QString kSalePrice = QStringLiteral("satis_fiyati");

// Being noreturn, it lets callers use a value right after the check, as importRecordsFromJson()
// does with the parsed document. validateImportFile() catches the exception; a direct caller of a
// parser has to catch it itself.
[[noreturn]] void fail(const QString &key, const QVariantList &arguments = {})
{
    throw ImportFormatError(translate(key, arguments));
}

/// JSON keys that people write in English or with another Turkish word, and their column.
const QHash<QString, QString> &jsonKeySynonyms()
{
    // Keys must be in lower case here, because the lookup is made with a lower-cased key. Only
    // JSON goes through this map: a CSV header that says "name" instead of "ad" is refused.
    static const QHash<QString, QString> map {
        { QStringLiteral("name"), kName },
        { QStringLiteral("isim"), kName },
        { QStringLiteral("urun_adi"), kName },
        { QStringLiteral("barcode"), QStringLiteral("barkod") },
        { QStringLiteral("price"), kSalePrice },
        { QStringLiteral("sale_price"), kSalePrice },
        { QStringLiteral("fiyat"), kSalePrice },
        { QStringLiteral("purchase_price"), QStringLiteral("alis_fiyati") },
        { QStringLiteral("cost"), QStringLiteral("alis_fiyati") },
        { QStringLiteral("stock"), QStringLiteral("stok") },
        { QStringLiteral("stock_quantity"), QStringLiteral("stok") },
        { QStringLiteral("unit"), QStringLiteral("birim") },
        { QStringLiteral("units_per_box"), QStringLiteral("koli_adedi") },
        { QStringLiteral("phone"), QStringLiteral("telefon") },
        { QStringLiteral("email"), QStringLiteral("eposta") },
        { QStringLiteral("address"), QStringLiteral("adres") },
    };
    return map;
}

/// Units a product may carry, matched exactly ("Adet" is not "adet").
const QSet<QString> &acceptedUnits()
{
    // The empty entry lets a product without a unit pass.
    static const QSet<QString> units { QString(), QStringLiteral("adet"), QStringLiteral("kg"),
        QStringLiteral("gr"), QStringLiteral("g"), QStringLiteral("lt"), QStringLiteral("l"),
        QStringLiteral("ml"), QStringLiteral("metre"), QStringLiteral("paket"),
        QStringLiteral("koli"), QStringLiteral("kutu") };
    return units;
}

/// A JSON scalar as the cell text a spreadsheet would have held.
QString jsonCellText(const ImportJsonValue &value)
{
    switch (value.type) {
    case ImportJsonValue::Null:
        return QString();
    case ImportJsonValue::Bool:
        return value.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case ImportJsonValue::Number: {
        const double d = value.number;
        // 20.0 is the whole number 20; a whole number past double's exact range keeps the
        // digits as written.
        if (!value.numberText.contains(u'.') && !value.numberText.contains(u'e')
            && !value.numberText.contains(u'E'))
            return value.numberText;
        // Below 2^53 a whole double converts to qint64 exactly. So 20.0 gives "20" and 1e3 gives
        // "1000", while 20.50 is not whole and goes on to the next line as "20.5".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case ImportJsonValue::String:
        return value.text;
    case ImportJsonValue::Object:
    case ImportJsonValue::Array:
        // importRecordsFromJson() refuses nested values before it asks for their text.
        break;
    }
    return QString();
}

/// The header checks of a kind; throws with the file's one error.
void checkHeader(const QStringList &header, ImportKind kind)
{
    // The first failing check decides the message. Uniqueness matters later too, since
    // ImportRecord::field() finds only the first column of a name.
    if (!header.contains(kName))
        fail(QStringLiteral("ad sütunu gerekli"));
    if (QSet<QString>(header.begin(), header.end()).size() != header.size())
        fail(QStringLiteral("Sütun adları tekrar edemez"));
    if (kind == ImportKind::products && !header.contains(kSalePrice))
        fail(QStringLiteral("satis_fiyati sütunu gerekli"));
    const QStringList allowed = importColumns(kind);
    // Unknown columns are gathered so that one message names them all.
    QStringList unknown;
    for (const QString &column : header)
        if (!allowed.contains(column))
            unknown << column;
    if (!unknown.isEmpty())
        fail(QStringLiteral("Tanınmayan sütun: {0}"), { unknown.join(QStringLiteral(", ")) });
}

/// What the rows seen so far hold, for the checks against repeats inside one file.
struct SeenInFile
{
    // Lower-case name and second column joined by a bar, as built in rowProblem().
    QSet<QString> keys;
    QSet<QString> barcodes;
    QSet<QString> phones;
};

/// The first check a row fails, as its message; none when the row passes. The keys, barcodes
/// and phones of a row are counted up to the check it fails.
std::optional<QString> rowProblem(const ImportRecord &record, ImportKind kind, SeenInFile &seen)
{
    const QString name = record.text(kName);
    if (name.isEmpty() || name.size() > kImportMaxNameLength)
        return translate(QStringLiteral("Ad 1–200 karakter olmalı"));
    // The name alone does not make a repeat: two customers called Ali with different phones both
    // pass. "Çay" and "çay" without barcodes both give the key "çay|", so the second is refused.
    const QString second = record.text(
        kind == ImportKind::customers ? QStringLiteral("telefon") : QStringLiteral("barkod"));
    const QString key = name.toLower() + u'|' + second;
    if (seen.keys.contains(key))
        return translate(QStringLiteral("Dosyada tekrarlanan kayıt"));
    // Stored before the later checks, so if a row fails on its price, an identical row after it is
    // reported as a repeat and not for the price.
    seen.keys.insert(key);
    const QString barcode = record.text(QStringLiteral("barkod"));
    if (!barcode.isEmpty()) {
        if (seen.barcodes.contains(barcode))
            return translate(QStringLiteral("Dosyada tekrarlanan barkod"));
        seen.barcodes.insert(barcode);
    }
    if (kind == ImportKind::customers) {
        const QString phone = record.text(QStringLiteral("telefon"));
        if (!phone.isEmpty()) {
            if (seen.phones.contains(phone))
                return translate(QStringLiteral("Dosyada tekrarlanan telefon"));
            seen.phones.insert(phone);
        }
        // The remaining checks concern product columns only.
        return std::nullopt;
    }
    for (const QString &column :
        { kSalePrice, QStringLiteral("alis_fiyati"), QStringLiteral("stok") }) {
        const std::optional<double> amount = importAmount(record.text(column));
        if (!amount)
            return translate(QStringLiteral("{0} sıfır veya pozitif sayı olmalı"), { column });
        // Stock is a quantity, so the money limit does not apply to it.
        if (column != QLatin1String("stok") && !isMoneyWithinLimit(*amount))
            return moneyLimitError();
    }
    if (!importUnitsPerBox(record.text(QStringLiteral("koli_adedi"))))
        return translate(QStringLiteral("koli_adedi pozitif tam sayı olmalı"));
    if (!acceptedUnits().contains(record.text(QStringLiteral("birim"))))
        return translate(QStringLiteral("Birim tanınmıyor"));
    return std::nullopt;
}

bool isBlankRow(const QStringList &cells)
{
    for (const QString &cell : cells)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

std::optional<QString> ImportRecord::field(const QString &column) const
{
    // None means that the record has no such cell, which differs from a cell that is present but
    // empty. The size check covers a record whose values were not filled in.
    const qsizetype at = columns.indexOf(column);
    if (at < 0 || at >= values.size())
        return std::nullopt;
    return values.at(at);
}

QStringList importColumns(ImportKind kind)
{
    // These names are the one list of columns that checkHeader() accepts for a kind. JSON synonyms
    // are mapped without regard to the kind, so "price" in a customer file becomes satis_fiyati
    // and is refused as unknown.
    if (kind == ImportKind::customers)
        return { kName, QStringLiteral("telefon"), QStringLiteral("eposta"),
            QStringLiteral("adres") };
    return { kName, kSalePrice, QStringLiteral("barkod"), QStringLiteral("alis_fiyati"),
        QStringLiteral("stok"), QStringLiteral("birim"), QStringLiteral("koli_adedi") };
}

bool looksLikeJson(const QString &text)
{
    // The first character that is not a space decides. Blank text counts as CSV and is then
    // refused for having no data row.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        return c == u'[' || c == u'{';
    }
    return false;
}

std::optional<double> importAmount(const QString &cell)
{
    if (cell.isEmpty())
        return 0.0;
    QString text = cell;
    // A decimal comma is accepted: "12,50" becomes 12.5. Grouped thousands are not understood:
    // "1.250,50" turns into "1.250.50" and gives none.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

std::optional<qint64> importUnitsPerBox(const QString &cell)
{
    // An empty cell means one unit per box, while "0", "-2" and "1.5" give none.
    if (cell.isEmpty())
        return 1;
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

QList<QStringList> parseImportCsv(const QString &text)
{
    qsizetype firstLineEnd = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' || text.at(i) == u'\n') {
            firstLineEnd = i;
            break;
        }
    }
    // The first line alone picks the separator for the whole file. With "ad;satis_fiyati" it is
    // the semicolon, so a later "12,50" stays one cell.
    const QChar separator = QStringView(text).left(firstLineEnd).contains(u';') ? u';' : u',';

    QList<QStringList> rows;
    QStringList row;
    QString cell;
    // inQuotes is set between an opening and a closing quote, where separators and line breaks are
    // plain text. afterQuote is set from the closing quote to the end of the cell, where nothing
    // but a separator or a line end may follow.
    bool inQuotes = false;
    bool afterQuote = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote stands for one quote character and the cell goes on: "a ""b"""
                // in the file is read as a "b".
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == separator) {
            row << cell;
            cell.clear();
            afterQuote = false;
        } else if (c == u'\r' || c == u'\n') {
            // A CR LF pair ends one row, not two; a lone CR or LF ends a row as well.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            row << cell;
            cell.clear();
            rows << row;
            row.clear();
            afterQuote = false;
        } else if (c == u'"' && cell.isEmpty() && !afterQuote) {
            inQuotes = true;
        } else if (afterQuote || c == u'"') {
            fail(QStringLiteral("CSV tırnak biçimi geçersiz"));
        } else {
            cell += c;
        }
    }
    if (inQuotes)
        fail(QStringLiteral("CSV içinde kapanmamış tırnak"));
    // A file that ends with a line break has nothing left here, so no empty row is added. A last
    // line without a break is flushed below, and afterQuote keeps a final cell written as "" from
    // being lost.
    if (cell.isEmpty() && row.isEmpty() && !afterQuote)
        return rows;
    row << cell;
    rows << row;
    return rows;
}

QList<QStringList> importRecordsFromJson(const QString &text)
{
    const std::optional<ImportJsonValue> document = readImportJson(text);
    if (!document)
        fail(QStringLiteral("JSON biçimi geçersiz"));
    const ImportJsonValue *list = nullptr;
    if (document->type == ImportJsonValue::Array) {
        list = &*document;
    } else if (document->type == ImportJsonValue::Object) {
        // For an object the first member that holds an array is taken, whatever its key, so a list
        // wrapped in an envelope is read too. list points into document, which has to stay alive
        // until the elements are read.
        for (const auto &[key, value] : document->members) {
            if (value.type == ImportJsonValue::Array) {
                list = &value;
                break;
            }
        }
    }
    if (!list)
        fail(QStringLiteral("JSON bir kayıt listesi olmalı: [ { \"ad\": ... }, ... ]"));

    // The header is the union of the columns in the order they first appear. From { "ad": "A" }
    // and { "ad": "B", "stok": 5 } come the header ad, stok and the rows A with an empty cell, and
    // B with 5.
    QStringList header;
    QList<QHash<QString, QString>> objects;
    for (const ImportJsonValue &element : list->elements) {
        if (element.type != ImportJsonValue::Object)
            fail(QStringLiteral("JSON listesindeki her kayıt nesne olmalı"));
        QHash<QString, QString> cells;
        for (const auto &[rawKey, value] : element.members) {
            const QString key = rawKey.trimmed().toLower();
            const QString column = jsonKeySynonyms().value(key, key);
            // Checked after the synonyms are applied, so "name" next to "ad" in one object is a
            // repeat. Without the check the second value would replace the first.
            if (cells.contains(column))
                fail(QStringLiteral("Aynı kayıtta \"{0}\" alanı iki kez var"), { column });
            if (value.type == ImportJsonValue::Object || value.type == ImportJsonValue::Array)
                fail(QStringLiteral("\"{0}\" alanı düz değer olmalı"), { column });
            cells.insert(column, jsonCellText(value));
            if (!header.contains(column))
                header << column;
        }
        objects << cells;
    }
    // Built in a second pass, because the header is complete only when all the objects have been
    // read.
    QList<QStringList> rows { header };
    for (const auto &cells : objects) {
        QStringList row;
        for (const QString &column : header)
            row << cells.value(column);
        rows << row;
    }
    return rows;
}

ImportParseResult validateImportFile(const QString &text, ImportKind kind)
{
    ImportParseResult result;
    if (text.size() > kImportMaxChars) {
        result.errors << translate(QStringLiteral("Dosya en fazla 2 MB olabilir"));
        return result;
    }
    QString body = text;
    // A byte-order mark is not a space, so one in front would hide the opening bracket from
    // looksLikeJson() and stick to the first column name, which trimmed() would not mend.
    const qsizetype bom = body.indexOf(QChar(0xFEFF));
    if (bom >= 0)
        body.remove(bom, 1);

    QList<QStringList> rows;
    QStringList header;
    try {
        rows = looksLikeJson(body) ? importRecordsFromJson(body) : parseImportCsv(body);
        // Row 0 is the header, hence at least 2 rows here and one more than the record limit
        // below. Blank rows count towards both.
        if (rows.size() < 2)
            fail(QStringLiteral("Dosyada veri satırı yok"));
        if (rows.size() > kImportMaxRecords + 1)
            fail(QStringLiteral("Tek dosyada en fazla 5000 kayıt aktarılabilir"));
        // Trimmed and lower-cased, so " Ad " in a CSV header matches the column ad.
        for (const QString &cell : rows.first())
            header << cell.trimmed().toLower();
        checkHeader(header, kind);
    } catch (const ImportFormatError &error) {
        result.errors << error.message();
        return result;
    }

    // Shared by the rows of this file only; customers or products stored earlier are not compared
    // here.
    SeenInFile seen;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList &cells = rows.at(i);
        // Counts the header as 1, so the first data row is 2. The number is taken before blank
        // rows are skipped, so they keep their place in the count; a quoted cell with line breaks
        // still belongs to one row.
        const int lineNumber = int(i) + 1;
        if (isBlankRow(cells))
            continue;
        std::optional<QString> problem;
        ImportRecord record { lineNumber, header, {} };
        // A row of the wrong length never reaches rowProblem(), so its name and barcode do not
        // count as seen. JSON rows are built to the header's length and pass this check.
        if (cells.size() != header.size()) {
            problem = translate(QStringLiteral("Sütun sayısı başlıkla uyuşmuyor"));
        } else {
            for (const QString &cell : cells)
                record.values << cell.trimmed();
            problem = rowProblem(record, kind, seen);
        }
        // The problem text is put in last, so a percent sign inside it is not taken for a
        // placeholder.
        if (problem)
            result.errors << QStringLiteral("Satır %1: %2").arg(lineNumber).arg(*problem);
        else
            result.records << record;
    }
    // Reached with both lists empty when the rows after the header were all blank.
    if (result.records.isEmpty() && result.errors.isEmpty())
        result.errors << translate(QStringLiteral("Aktarılacak kayıt yok"));
    return result;
}

} // namespace kp
