#pragma once

// The import screen: the owner of a business brings many customers or products at once from a
// CSV or JSON file. It shows the expected format with its templates, reads the file the user
// picked (size cap, strict UTF-8), previews the valid records and the errors, and on the
// user's word hands the file to ImportService, which writes every record or none.
//
//   ImportScreenState { id: importState; kindName: "products" }
//   FileDialog { onAccepted: importState.readFile(selectedFile) }
//   AppButton { enabled: importState.canImport; onClicked: importState.importRecords() }
//
// Reading and importing run one at a time (busy); going back is blocked while one runs.

#include "core/backup_uploader.h"
#include "features/customers/import_file_rules.h"
#include "features/customers/import_preview_list_model.h"
#include "ui/screen_state_base.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class ImportService;

namespace db {
class DatabaseHandle;
}

class ImportScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// "customers" or "products": which list the file is read into.
    Q_PROPERTY(QString kindName READ kindName WRITE setKindName NOTIFY kindChanged)
    /// "Müşterileri içe aktar" or "Ürünleri içe aktar".
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    /// The signed-in user owns the current business; otherwise the screen shows only
    /// ownerOnlyText.
    Q_PROPERTY(bool ownerMayImport READ ownerMayImport NOTIFY sessionChanged)
    /// "Yalnız işletme sahibi toplu aktarım yapabilir."
    Q_PROPERTY(QString ownerOnlyText READ ownerOnlyText NOTIFY kindChanged)
    /// How to prepare the file.
    Q_PROPERTY(QString introText READ introText NOTIFY kindChanged)
    /// The kind's CSV template: a header line and one example line.
    Q_PROPERTY(QString csvTemplate READ csvTemplate NOTIFY kindChanged)
    /// The kind's JSON template: a list with one example object.
    Q_PROPERTY(QString jsonTemplate READ jsonTemplate NOTIFY kindChanged)
    /// A file is being read or the records are being written.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The name of the file last read; empty when none.
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileChanged)
    /// What went wrong with the last read or import, shown in the error colour; empty when
    /// nothing.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    /// A file was read and checked: the preview shows.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY fileChanged)
    /// "{0} geçerli kayıt · {1} hata", each count in the language's singular or plural.
    Q_PROPERTY(QString previewSummary READ previewSummary NOTIFY fileChanged)
    /// The first 30 errors of the file.
    Q_PROPERTY(QStringList previewErrors READ previewErrors NOTIFY fileChanged)
    /// "İlk 30 hata gösteriliyor. …" when the file has more; else empty.
    Q_PROPERTY(QString moreErrorsNote READ moreErrorsNote NOTIFY fileChanged)
    /// The first 20 records of the file.
    Q_PROPERTY(kp::ImportPreviewListModel *previewRecords READ previewRecords CONSTANT)
    /// "Önizlemede ilk 20 kayıt gösteriliyor." when the file has more; else empty.
    Q_PROPERTY(QString moreRecordsNote READ moreRecordsNote NOTIFY fileChanged)
    /// "{0} kaydı ekle".
    Q_PROPERTY(QString importLabel READ importLabel NOTIFY fileChanged)
    /// The import button works: not busy, the file has records and no error.
    Q_PROPERTY(bool canImport READ canImport NOTIFY canImportChanged)

public:
    /// Errors and records the preview shows at most.
    static constexpr int kShownErrors = 30;
    static constexpr int kShownRecords = 20;
    /// How long the template and success notices stay.
    static constexpr qint64 kNoticeMs = 4000;

    explicit ImportScreenState(QObject *parent = nullptr);
    ~ImportScreenState() override;

    QString kindName() const;
    void setKindName(const QString &name);
    ImportKind kind() const { return m_kind; }
    void setKind(ImportKind kind);
    QString title() const;
    bool ownerMayImport() const;
    QString ownerOnlyText() const;
    QString introText() const;
    QString csvTemplate() const;
    QString jsonTemplate() const;
    bool busy() const { return m_busy; }
    QString fileName() const { return m_fileName.value_or(QString()); }
    QString error() const { return m_error.value_or(QString()); }
    bool hasPreview() const { return m_preview.has_value(); }
    QString previewSummary() const;
    QStringList previewErrors() const;
    QString moreErrorsNote() const;
    ImportPreviewListModel *previewRecords() const { return m_previewRecords; }
    QString moreRecordsNote() const;
    QString importLabel() const;
    bool canImport() const;

    /// Reads the picked file (a local file URL) and previews it; an empty URL (the dialog was
    /// cancelled) changes nothing. Ignored while busy.
    Q_INVOKABLE void readFile(const QUrl &file);
    /// Writes the previewed file's records; on success asks for a backup, shows "{0} kayıt
    /// eklendi. …" and closes the screen with true. Ignored unless the owner's file is ready.
    Q_INVOKABLE void importRecords();
    /// Puts the CSV template on the clipboard and says so.
    Q_INVOKABLE void copyTemplate();

    /// The database the writer uses (tests); the default is the open gate's.
    void setDatabase(const db::DatabaseHandle &database);
    /// The uploader asked for a backup after an import (tests); the default is the process's.
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);
    /// Runs the file read (tests may run it in place); the default runs it on a worker thread.
    using FileReader = std::function<QCoro::Task<Result<QString>>(QString path)>;
    void setFileReader(FileReader reader);

Q_SIGNALS:
    void kindChanged();
    void busyChanged();
    void fileChanged();
    void errorChanged();
    void canImportChanged();

private:
    QCoro::Task<> readFileFlow(QUrl file);
    QCoro::Task<> importFlow();
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void setFile(std::optional<QString> text, std::optional<QString> name,
        std::optional<ImportParseResult> preview);

    ImportKind m_kind = ImportKind::customers;
    bool m_busy = false;
    std::optional<QString> m_fileText;
    std::optional<QString> m_fileName;
    std::optional<QString> m_error;
    std::optional<ImportParseResult> m_preview;
    ImportPreviewListModel *m_previewRecords;
    std::unique_ptr<db::DatabaseHandle> m_database;
    std::shared_ptr<BackupUploader> m_backup;
    FileReader m_readFile;
};

} // namespace kp
