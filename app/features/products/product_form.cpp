/*
 * Holds the product form's fields and carries them from opening to a finished save. start() takes
 * the opening inputs once, then either reads the stored product through load() and fill() or
 * prepares a blank one, and saving is refused until that has set m_loaded. Setters pass through
 * setText() and afterEdit(), which track unsaved edits and refresh messages already shown. save()
 * runs saveNow(), which goes through field checks, business check, barcode check, photo and
 * repository write in that order. Those steps wait on other work, so each looks again whether the
 * form still exists before touching it.
 */
#include "features/products/product_form.h"

#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/customer_form_rules.h"
#include "features/products/product_form_rules.h"
#include "features/products/product_image_files.h"
#include "features/products/product_photo_uploads.h"
#include "features/products/product_text.h"
#include "features/products/scan_barcode.h"

#include <QFileInfo>
#include <QUrl>

namespace kp {

ProductForm::ProductForm(QObject *parent)
    : ProductForm(ProductRepository::instance(), ProductSuggestionSource::instance(), parent)
{ }

// Both sources are passed in, so a caller can supply its own; the shorter constructor uses the
// shared instances. The suggestion model has the form as its QObject parent and is deleted with
// it.
ProductForm::ProductForm(std::shared_ptr<ProductRepository> repository,
    std::shared_ptr<ProductSuggestionSource> catalogue, QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(std::move(repository))
    , m_catalogue(std::move(catalogue))
    , m_suggestions(new ProductSuggestionListModel(this))
{
    // showPurchasePrice() reads the role live from the session, so a role change has to be
    // announced for bindings to read it again.
    connect(
        &session(), &LedgerScreenSession::ownerOrAdminChanged, this, &ProductForm::sessionChanged);
}

ProductForm::~ProductForm()
{
    // A timer still pending here must not fire into a form that no longer exists.
    cancelTimer(m_lookupTimer);
    cancelTimer(m_suggestTimer);
}

// ---- opening inputs ----

void ProductForm::setOpening(QString &field, const QString &value)
{
    // Opening inputs are frozen once start() has run, because start() has already copied them into
    // the form's own fields. A later change would alter title() or editing state without altering
    // the data being edited.
    if (m_started || value == field)
        return;
    field = value;
    emit openingChanged();
}

void ProductForm::setProductId(const QString &id)
{
    setOpening(m_productId, id);
}

void ProductForm::setInitialBarcode(const QString &code)
{
    setOpening(m_initialBarcode, code);
}

void ProductForm::setExpectedBusinessId(const QString &id)
{
    setOpening(m_expectedBusinessId, id);
}

void ProductForm::setInitialCategoryId(const QString &id)
{
    setOpening(m_initialCategoryId, id);
}

void ProductForm::setInitialUnit(const QString &unit)
{
    setOpening(m_initialUnit, unit);
}

void ProductForm::setSector(const QString &sector)
{
    // Unlike the other inputs, the sector does not go through setOpening(), so it can still change
    // after start().
    if (sector == m_sector)
        return;
    m_sector = sector;
    emit openingChanged();
}

QString ProductForm::title() const
{
    // Editing is tested before quick entry, here and in saveLabel(), so a form that has both a
    // product id and an initial barcode presents itself as an edit.
    if (editing())
        return translate(QStringLiteral("Ürün Düzenle"));
    if (quickEntry())
        return translate(QStringLiteral("Ürün Bilgileri · {0}"), { m_initialBarcode.trimmed() });
    return translate(QStringLiteral("Yeni Ürün"));
}

QString ProductForm::saveLabel() const
{
    if (editing())
        return translate(QStringLiteral("Değişiklikleri Kaydet"));
    if (quickEntry())
        return translate(QStringLiteral("Kaydet ve Sonraki Barkoda Geç"));
    return translate(QStringLiteral("Ürünü Kaydet"));
}

QString ProductForm::categoryBusinessId() const
{
    // The form's own business wins over the session's, so the categories stay those of the
    // business the form was opened for even if the user switches. The session's is the fallback
    // while m_formBusinessId is empty, as it is before start() or while load() is still reading.
    return m_formBusinessId.isEmpty() ? session().businessId() : m_formBusinessId;
}

// ---- fields ----

QString ProductForm::photoSource() const
{
    if (!m_photoFile.isEmpty()) {
        const QUrl url(m_photoFile);
        return url.isLocalFile() ? m_photoFile : QUrl::fromLocalFile(m_photoFile).toString();
    }
    return m_photoUrl;
}

QString ProductForm::unitsPerBoxLabel() const
{
    return translate(QStringLiteral("Bir kolide kaç {0} var?"), { translate(m_unit) });
}

QStringList ProductForm::unitValues() const
{
    // The values and the labels are built from the same choice list in the same order, so an index
    // into one is valid in the other. The VAT lists rely on the same pairing.
    QStringList values;
    for (const FormChoice &c : productUnitChoices())
        values << c.value;
    return values;
}

QStringList ProductForm::unitLabels() const
{
    QStringList labels;
    for (const FormChoice &c : productUnitChoices())
        labels << translate(c.label);
    return labels;
}

QList<double> ProductForm::vatValues() const
{
    QList<double> values;
    for (const FormChoice &c : vatRateChoices())
        values << c.value.toDouble();
    return values;
}

int ProductForm::indexOfUnit(const QString &unit) const
{
    // Gives -1 for a unit outside the list. That can happen because fill() takes the stored unit
    // unchecked, while setUnit() does not let one through.
    return int(unitValues().indexOf(unit));
}

int ProductForm::indexOfTaxRate(double rate) const
{
    // The match is an exact comparison of doubles, so a stored rate that is not precisely one of
    // the choices gives -1 rather than the nearest one.
    return int(vatValues().indexOf(rate));
}

QStringList ProductForm::vatLabels() const
{
    QStringList labels;
    for (const FormChoice &c : vatRateChoices())
        labels << c.label;
    return labels;
}

void ProductForm::setText(QString &field, const QString &value)
{
    // Equal text is dropped before anything is emitted, so an input that writes back the value it
    // was just given neither marks the form dirty nor starts a signal loop.
    if (field == value)
        return;
    field = value;
    emit formChanged();
    afterEdit();
}

void ProductForm::afterEdit()
{
    // m_loaded keeps changes made before the product has been read from counting as edits. The new
    // text is not compared with the stored one, so typing the old value back leaves the form
    // dirty.
    if (editing() && m_loaded && !m_dirty)
        m_dirty = true;
    // A shown message follows the edits and goes the moment its field is valid; a field that
    // was never refused is not judged while it is typed.
    bool changed = false;
    auto recheck = [&changed](QString &error, const QString &now) {
        if (!error.isEmpty() && error != now) {
            error = now;
            changed = true;
        }
    };
    // The three messages are rechecked whichever field was edited. An error that is still empty
    // stays empty here; checkFields() is what first fills it.
    recheck(m_nameError, validateProductName(m_name));
    recheck(m_priceError, validatePositivePrice(m_price));
    recheck(m_unitsPerBoxError, validateUnitsPerBox(m_unitsPerBox));
    if (changed)
        emit errorsChanged();
    // Sent even when no message changed, because guardActive() depends on the edit itself.
    emit stateChanged();
}

void ProductForm::setName(const QString &v)
{
    // setText() has the same test, but its early return would not stop nameChanged() below from
    // running for an unchanged name. setBarcode() repeats its test for the same reason.
    if (v == m_name)
        return;
    setText(m_name, v);
    nameChanged();
}
void ProductForm::setDescription(const QString &v)
{
    setText(m_description, v);
}
void ProductForm::setBarcode(const QString &v)
{
    if (v == m_barcode)
        return;
    setText(m_barcode, v);
    barcodeChanged();
}
void ProductForm::setSku(const QString &v)
{
    setText(m_sku, v);
}
void ProductForm::setPrice(const QString &v)
{
    setText(m_price, v);
}
void ProductForm::setPurchasePrice(const QString &v)
{
    setText(m_purchasePrice, v);
}
void ProductForm::setDiscountPrice(const QString &v)
{
    setText(m_discountPrice, v);
}
void ProductForm::setStock(const QString &v)
{
    setText(m_stock, v);
}
void ProductForm::setMinStock(const QString &v)
{
    setText(m_minStock, v);
}
void ProductForm::setUnitsPerBox(const QString &v)
{
    setText(m_unitsPerBox, v);
}
void ProductForm::setUnit(const QString &v)
{
    // An unknown unit falls back to "adet" instead of being refused, so the field always holds a
    // listed unit after this call.
    setText(m_unit, isProductUnit(v) ? v : QStringLiteral("adet"));
}
void ProductForm::setCategoryId(const QString &v)
{
    setText(m_categoryId, v);
}
void ProductForm::setTaxRate(double v)
{
    if (v == m_taxRate)
        return;
    m_taxRate = v;
    emit formChanged();
    afterEdit();
}

bool ProductForm::showPurchasePrice() const
{
    return session().ownerOrAdmin();
}

bool ProductForm::hasInput() const
{
    // Text made of spaces does not count as input. Unit and category are not looked at, since
    // start() may have filled them in, but a barcode handed over at opening does count.
    for (const QString *f :
        { &m_name, &m_description, &m_barcode, &m_sku, &m_price, &m_stock, &m_minStock })
        if (!f->trimmed().isEmpty())
            return true;
    return false;
}

bool ProductForm::guardActive() const
{
    // Tested first, so that the close requested after a successful save is not held up by fields
    // that are still filled in or still marked dirty.
    if (m_saved)
        return false;
    return editing() ? m_dirty : hasInput();
}

// ---- opening ----

void ProductForm::start()
{
    if (m_started)
        return;
    // Set before anything else so that a second call cannot start another read or overwrite what
    // the user has typed.
    m_started = true;
    if (editing()) {
        startInBackground(load(), QStringLiteral("⚠️ Ürün okunamadı: "));
        return;
    }
    // The business is fixed here for the life of a new form. saveBusiness() later compares it with
    // the session's, which is how a switch of business made while the form was open is noticed.
    m_formBusinessId
        = m_expectedBusinessId.isEmpty() ? session().businessId() : m_expectedBusinessId;
    m_formWriterId = session().ledgerWriterId().value_or(QString());
    if (!m_initialCategoryId.isEmpty())
        m_categoryId = m_initialCategoryId;
    if (!m_initialUnit.isEmpty() && isProductUnit(m_initialUnit))
        m_unit = m_initialUnit;
    // The field is assigned directly, not through setBarcode(), so barcodeChanged() has to be
    // called by hand below. That call comes after m_loaded is set and the signals have gone out.
    m_barcode = m_initialBarcode;
    m_loaded = true;
    emit formChanged();
    emit stateChanged();
    startInBackground(loadCategoryNames(), QStringLiteral("⚠️ Kategoriler okunamadı: "));
    if (!m_barcode.trimmed().isEmpty())
        barcodeChanged();
}

QCoro::Task<> ProductForm::load()
{
    // The token expires with the form. After a co_await this object may already be destroyed, so
    // the token is tested before any member is used.
    const auto life = alive();
    auto task = m_repository->getProductById(m_productId);
    const Result<std::optional<db::Product>> result = co_await task;
    if (life.expired())
        co_return;
    // A product that cannot be read closes its form after the page has finished opening, so
    // the navigator never closes a page it is still pushing.
    auto closeLater = [this] {
        // The form is the context object of the queued call, so Qt discards the call if the form
        // is destroyed before the event loop reaches it.
        QMetaObject::invokeMethod(
            this, [this] { emit closeRequested(QVariant()); }, Qt::QueuedConnection);
    };
    if (result.isFailure()) {
        showError(result.failure().message());
        closeLater();
        co_return;
    }
    if (!result.value()) {
        showError(translate(QStringLiteral("Ürün bulunamadı")));
        closeLater();
        co_return;
    }
    fill(*result.value());
}

void ProductForm::fill(const db::Product &p)
{
    // Members are written directly instead of through the setters: afterEdit() never runs, so
    // loading does not make the form dirty. The signals follow once all the fields are in place,
    // so no listener sees half a product.
    m_formBusinessId = p.businessId;
    m_name = p.name;
    m_description = p.description.value_or(QString());
    m_barcode = p.barcode.value_or(QString());
    m_sku = p.sku.value_or(QString());
    // A user who may not see the cost gets an empty field, and updateProduct() leaves the cost out
    // of the update while showPurchasePrice() is false, so the blank is not written back as zero.
    m_purchasePrice = showPurchasePrice() ? priceFieldText(p.purchasePrice) : QString();
    m_price = priceFieldText(p.salePrice);
    m_discountPrice = p.discountPrice ? priceFieldText(*p.discountPrice) : QString();
    m_stock = formatQuantity(p.stockQuantity);
    m_minStock = formatQuantity(p.minStockLevel);
    m_categoryId = p.categoryId.value_or(QString());
    m_unit = p.unit;
    m_unitsPerBox = QString::number(p.unitsPerBox);
    m_taxRate = p.taxRate;
    m_photoUrl = p.imageUrl.value_or(QString());
    m_loaded = true;
    emit formChanged();
    emit stateChanged();
}

// ---- saving ----

void ProductForm::cancel()
{
    emit closeRequested(QVariant());
}

void ProductForm::save(bool exitQuickEntry)
{
    if (m_saving)
        return;
    // The form and the flag are parameters, not captures, because a coroutine keeps copies of its
    // parameters while captures live in the lambda object, which is gone once save() returns. The
    // wrapper also turns the Task<bool> into the Task<> that startInBackground() is given here.
    auto run = [](ProductForm *self, bool exit) -> QCoro::Task<> {
        auto task = self->saveNow(exit);
        co_await task;
    };
    startInBackground(run(this, exitQuickEntry), QStringLiteral("⚠️ Ürün kaydedilemedi: "));
}

QCoro::Task<bool> ProductForm::saveNow(bool exitQuickEntry)
{
    // Repeats the test in save() for callers that await this directly. The m_loaded test also
    // keeps a product whose read failed from being overwritten with empty fields.
    if (m_saving || !m_loaded)
        co_return false;
    const auto life = alive();
    m_saving = true;
    emit stateChanged();
    bool saved = false;
    try {
        if (editing()) {
            auto steps = updateProduct();
            saved = co_await steps;
        } else {
            auto steps = createProduct(exitQuickEntry);
            saved = co_await steps;
        }
    } catch (...) {
        logError(QStringLiteral("Ürün kaydedilemedi"), exceptionText());
        if (!life.expired())
            showError(translate(
                QStringLiteral("Ürün kaydedilemedi. Bilgileriniz korunuyor; tekrar deneyin.")));
    }
    // If the form is gone, the result is returned without touching m_saving. Otherwise the flag is
    // released on success, refusal and exception alike, so the user can try again.
    if (life.expired())
        co_return saved;
    m_saving = false;
    emit stateChanged();
    co_return saved;
}

bool ProductForm::checkFields()
{
    // All messages are filled before one field is picked, so the user sees them together. If both
    // name and price fail, both show their message but refused() names "name", the first in the
    // order below.
    m_nameError = validateProductName(m_name);
    m_priceError = validatePositivePrice(m_price);
    m_unitsPerBoxError = validateUnitsPerBox(m_unitsPerBox);
    emit errorsChanged();
    // An optional price that does not read is refused too (its field shows why), never saved
    // as zero or left out.
    const QString first = !m_nameError.isEmpty()      ? QStringLiteral("name")
        : !m_priceError.isEmpty()                     ? QStringLiteral("price")
        : !moneyInputError(m_purchasePrice).isEmpty() ? QStringLiteral("purchasePrice")
        : !moneyInputError(m_discountPrice).isEmpty() ? QStringLiteral("discountPrice")
        : !m_unitsPerBoxError.isEmpty()               ? QStringLiteral("unitsPerBox")
                                                      : QString();
    if (!first.isEmpty())
        emit refused(first);
    return first.isEmpty();
}

std::optional<QString> ProductForm::saveBusiness() const
{
    // With the form opened for business A, a session on B is refused. A session with no business
    // is refused for a new product, but an edit goes on and returns A.
    const QString current = session().businessId();
    if (current.isEmpty() && (!editing() || m_formBusinessId.isEmpty())) {
        showError(translate(QStringLiteral("İşletme seçilmedi")));
        return std::nullopt;
    }
    if (!current.isEmpty() && !m_formBusinessId.isEmpty() && current != m_formBusinessId) {
        showError(translate(QStringLiteral("İşletme değişti. Bu form başka bir işletme için "
                                           "açılmıştı; ürün kaydedilmedi.")));
        return std::nullopt;
    }
    return m_formBusinessId.isEmpty() ? current : m_formBusinessId;
}

QCoro::Task<bool> ProductForm::confirmBarcode(QString businessId)
{
    const auto life = alive();
    const QString code = m_barcode.trimmed();
    // Products without a barcode cannot clash, so an empty code passes without a lookup.
    if (code.isEmpty())
        co_return true;
    auto lookup = m_repository->getProductByBarcode(businessId, code);
    const Result<std::optional<db::Product>> found = co_await lookup;
    if (life.expired())
        co_return false;
    if (found.isFailure()) {
        showError(translate(QStringLiteral("Barkod kontrol edilemedi. Tekrar deneyin.")));
        co_return false;
    }
    // An edited product is found under its own barcode; comparing ids keeps it from clashing with
    // itself.
    if (!found.value() || found.value()->id == m_productId)
        co_return true;
    const db::Product other = *found.value();
    if (quickEntry()) {
        showError(
            translate(QStringLiteral("Bu barkod {0} ürününde zaten kayıtlı."), { other.name }));
        co_return false;
    }
    if (editing()) {
        auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
            { QStringLiteral("title"), translate(QStringLiteral("Barkod zaten kayıtlı")) },
            { QStringLiteral("message"),
                translate(QStringLiteral("Bu barkod \"{0}\" ürününde kullanılıyor. Yine de "
                                         "kaydedilsin mi?"),
                    { other.name }) },
            { QStringLiteral("confirmLabel"), translate(QStringLiteral("Yine de Kaydet")) },
            { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
        const QVariant answer = co_await ask;
        // An unset answer converts to false, so it counts as a cancel and nothing is saved.
        co_return !life.expired() && answer.toBool();
    }
    // A business keeps one live product per barcode, so a second one cannot be added: the
    // owner either changes the code or goes to the product that has it.
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), translate(QStringLiteral("Barkod zaten kayıtlı")) },
        { QStringLiteral("message"),
            translate(QStringLiteral("Bu barkod \"{0}\" ürününde kayıtlı. Aynı barkodla ikinci "
                                     "ürün eklenemez; barkodu değiştirin veya o ürünü "
                                     "düzenleyin."),
                { other.name }) },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Ürünü düzenle")) },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
    const QVariant answer = co_await ask;
    // Agreeing here means going to the other product, not saving this one, so the result below is
    // false for either answer.
    if (!life.expired() && answer.toBool())
        emit navigate(QStringLiteral("/products/edit"), other.id);
    co_return false;
}

QCoro::Task<std::optional<std::optional<QString>>> ProductForm::storePhoto(QString businessId)
{
    using Answer = std::optional<std::optional<QString>>;
    // The outer optional says whether the save may go on, the inner one whether there is a new
    // address. No chosen file gives a filled outer with an empty inner; a failed copy gives an
    // empty outer, which stops the save.
    if (m_photoFile.isEmpty())
        co_return Answer(std::optional<QString>());
    // The clock reading keeps names from different saves apart. At 5000 ms, product p1 gives
    // "p1_5000" and a new product, which has no id yet, gives "5000_new".
    const QString stem = editing()
        ? m_productId + QLatin1Char('_')
            + QString::number(session().clock().now().toMSecsSinceEpoch())
        : QString::number(session().clock().now().toMSecsSinceEpoch()) + QStringLiteral("_new");
    const Result<QString> kept = ProductImageFiles::keep(businessId, m_photoFile, stem);
    if (kept.isFailure()) {
        showError(
            translate(QStringLiteral("Resim yüklenemedi: {0}"), { kept.failure().message() }));
        co_return Answer();
    }
    // The public address when the photo went up now; else the kept copy's, which waits for
    // the account or the network. The save goes on either way.
    const std::shared_ptr<ProductPhotoUploads> uploads = ProductPhotoUploads::instance();
    QCoro::Task<QString> publishing = uploads->publish(businessId, kept.value());
    const QString address = co_await publishing;
    co_return Answer(std::optional<QString>(address));
}

QCoro::Task<bool> ProductForm::createProduct(bool exitQuickEntry)
{
    const auto life = alive();
    if (!checkFields())
        co_return false;
    const auto businessId = saveBusiness();
    if (!businessId)
        co_return false;
    const auto writer = session().ledgerWriterId();
    if (!writer) {
        showError(translate(QStringLiteral("Oturum bulunamadı")));
        co_return false;
    }
    // The barcode is settled before the photo step, so a refused duplicate does not leave a copied
    // or published picture behind.
    auto barcodeCheck = confirmBarcode(*businessId);
    const bool barcodeFree = co_await barcodeCheck;
    if (life.expired() || !barcodeFree)
        co_return false;
    auto photoStep = storePhoto(*businessId);
    const auto photo = co_await photoStep;
    if (life.expired() || !photo)
        co_return false;
    // The checks above awaited the database: the business and the user must still be the ones
    // the product is being written for.
    if (session().businessId() != *businessId || session().ledgerWriterId() != writer) {
        showError(translate(
            QStringLiteral("Hesap veya işletme değişti. Kaydetmeden önce kontrol edin.")));
        co_return false;
    }
    NewProduct p;
    p.businessId = *businessId;
    p.userId = *writer;
    p.name = m_name.trimmed();
    p.salePrice = readPriceInput(m_price).value_or(0);
    p.unit = m_unit;
    p.unitsPerBox = readUnitsPerBox(m_unitsPerBox);
    p.taxRate = 0;
    p.stockQuantity = readStockInput(m_stock);
    p.minStockLevel = readStockInput(m_minStock);
    p.barcode = trimmedOrNone(m_barcode);
    p.sku = trimmedOrNone(m_sku);
    p.categoryId = trimmedOrNone(m_categoryId);
    p.description = trimmedOrNone(m_description);
    // This unwraps the outer optional, already known to be filled. The inner one may be empty,
    // which means a product without a picture.
    p.imageUrl = *photo;
    auto write = m_repository->createProduct(p);
    const Result<QString> created = co_await write;
    if (life.expired())
        co_return false;
    if (created.isFailure()) {
        const QString message = created.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : message);
        co_return false;
    }
    // Set before the signals so that guardActive() is already false when the page is asked to
    // close. closeRequested() comes last because its receiver may destroy the form; saveNow()
    // tests for that before going on.
    m_saved = true;
    emit stateChanged();
    showSuccess(translate(QStringLiteral("Ürün başarıyla eklendi")));
    emit productSaved(created.value(), m_categoryId, m_unit, exitQuickEntry);
    emit closeRequested(created.value());
    co_return true;
}

QCoro::Task<bool> ProductForm::updateProduct()
{
    const auto life = alive();
    if (!checkFields())
        co_return false;
    const auto businessId = saveBusiness();
    if (!businessId)
        co_return false;
    auto barcodeCheck = confirmBarcode(*businessId);
    const bool barcodeFree = co_await barcodeCheck;
    if (life.expired() || !barcodeFree)
        co_return false;
    auto photoStep = storePhoto(*businessId);
    const auto photo = co_await photoStep;
    if (life.expired() || !photo)
        co_return false;
    // The barcode prompt and the photo step may have taken a while, so the session's business is
    // compared again just before writing. The value from the first call is not needed further.
    if (!saveBusiness())
        co_return false;
    ProductUpdate u;
    u.productId = m_productId;
    u.name = m_name.trimmed();
    u.salePrice = readPriceInput(m_price).value_or(0);
    if (showPurchasePrice())
        u.purchasePrice = readPriceInput(m_purchasePrice).value_or(0);
    u.taxRate = m_taxRate;
    u.stockQuantity = readStockInput(m_stock);
    u.minStockLevel = readStockInput(m_minStock);
    u.unit = m_unit;
    u.unitsPerBox = readUnitsPerBox(m_unitsPerBox);
    u.barcode = trimmedOrNone(m_barcode);
    u.sku = trimmedOrNone(m_sku);
    u.categoryId = trimmedOrNone(m_categoryId);
    u.description = trimmedOrNone(m_description);
    if (!m_discountPrice.trimmed().isEmpty())
        u.discountPrice = readPriceInput(m_discountPrice);
    // Three outcomes: a new photo sends its address, an empty m_photoUrl asks for removal, and an
    // untouched stored picture sends neither. After choosePhoto("") both photo fields are empty,
    // so the second case applies.
    if (photo->has_value())
        u.imageUrl = **photo;
    else if (m_photoUrl.isEmpty())
        u.removeImage = true;
    auto write = m_repository->updateProduct(u);
    const Result<> updated = co_await write;
    if (life.expired())
        co_return false;
    if (updated.isFailure()) {
        const QString message = updated.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : message);
        co_return false;
    }
    m_saved = true;
    emit stateChanged();
    showSuccess(translate(QStringLiteral("Ürün güncellendi")));
    emit closeRequested(QVariant());
    co_return true;
}

// ---- photo and scanning ----

void ProductForm::choosePhoto(const QString &file)
{
    if (file.isEmpty()) {
        // Removing a picture that is not there returns early, so it does not mark the form dirty.
        if (m_photoFile.isEmpty() && m_photoUrl.isEmpty())
            return;
        m_photoFile.clear();
        m_photoUrl.clear();
    } else {
        // The file is just remembered here; storePhoto() copies it during the save, so cancelling
        // the form leaves nothing stored.
        m_photoFile = file;
    }
    emit formChanged();
    afterEdit();
}

void ProductForm::scanIntoBarcode()
{
    auto run = [](ProductForm *self) -> QCoro::Task<> {
        QPointer<ProductForm> form(self);
        auto scan
            = scanBarcode(*self->prompts(), translate(QStringLiteral("Ürün Barkodu/QR Kodu Okut")));
        const std::optional<QString> code = co_await scan;
        if (!form || !code)
            co_return;
        // Going through the setter gives a scanned code the same follow-up as a typed one. A scan
        // that returns no code has already left above, with the field unchanged.
        form->setBarcode(*code);
        form->showSuccess(translate(QStringLiteral("Barkod/QR kod okundu: {0}"), { *code }));
    };
    startInBackground(run(this), QStringLiteral("⚠️ Barkod okunamadı: "));
}

} // namespace kp
