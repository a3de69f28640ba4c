/*
 * Loads an import file as text: readImportFile() checks size, opening and reading in that order,
 * then hands the bytes to strictUtf8().
 */
#include "features/customers/import_file_reader.h"

#include "core/translation_service.h"

#include <QFile>
#include <QStringDecoder>

namespace kp {

namespace {

AppFailure readFailure(const QString &key)
{
    return AppFailure(translate(key), QStringLiteral("import_file_unreadable"));
}

} // namespace

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs on the conversion to QString, so hasError() is meaningful only after this
    // line. Stateless makes a sequence cut off at the end an error.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

Result<QString> readImportFile(const QString &path)
{
    QFile file(path);
    const QString tooLarge = QStringLiteral("Dosya en fazla 2 MB olabilir");
    if (file.exists() && file.size() > kImportMaxBytes)
        return Failure(readFailure(tooLarge));
    if (!file.open(QIODevice::ReadOnly))
        return Failure(readFailure(QStringLiteral("Dosya açılamadı")));
    const QByteArray bytes = file.read(kImportMaxBytes + 1);
    if (bytes.size() > kImportMaxBytes)
        return Failure(readFailure(tooLarge));
    // A failed read can come back as an empty array; the error state tells it from an empty file.
    if (file.error() != QFileDevice::NoError)
        return Failure(readFailure(QStringLiteral("Dosya açılamadı")));
    std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        return Failure(readFailure(QStringLiteral(
            "Dosya UTF-8 biçiminde değil. Excel'de \"CSV UTF-8\" olarak kaydedip yeniden seçin.")));
    return Success(std::move(*text));
}

} // namespace kp
