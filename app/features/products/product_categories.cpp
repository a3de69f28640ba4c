/*
 * Reads a business's categories and turns them into two choice lists, one for the chips and one
 * for the selector. A changed business starts a read, while a changed selection only rebuilds the
 * lists from the categories held; both go through publish, which fills the lists and emits
 * categoriesChanged. Reads are asynchronous, so a generation counter lets only the latest one
 * store its result. A created category is not added locally but arrives with the read that
 * follows.
 */
#include "features/products/product_categories.h"

#include "core/language_change.h"

#include "core/translation_service.h"
#include "features/products/product_text.h"

namespace kp {

ProductCategories::ProductCategories(QObject *parent)
    : QObject(parent)
{
    followLanguage(this);
    publish();
}

void ProductCategories::setRepository(std::shared_ptr<ProductRepository> repository)
{
    m_repository = std::move(repository);
}

std::shared_ptr<ProductRepository> ProductCategories::repository() const
{
    return m_repository ? m_repository : ProductRepository::instance();
}

void ProductCategories::setBusinessId(const QString &id)
{
    if (id == m_businessId)
        return;
    m_businessId = id;
    emit businessIdChanged();
    reload();
}

void ProductCategories::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    // The id may name a category that is not read yet. It is kept, and shownSelection stays empty
    // until a read brings that category.
    m_selectedId = id;
    emit selectedIdChanged();
    publish();
}

QVector<db::Category> ProductCategories::shown() const
{
    return dedupeCategoriesByName(
        m_categories, m_selectedId.isEmpty() ? std::nullopt : std::optional<QString>(m_selectedId));
}

void ProductCategories::publish()
{
    const QVector<db::Category> categories = shown();
    const QString selection = shownSelection();
    QVector<CategoryChoice> entries;
    entries.reserve(categories.size());
    for (const db::Category &c : categories)
        entries.append({ CategoryChoice::Kind::category, c.id, c.name, c.id == selection });

    // Judged by the shown selection, not m_selectedId, so an id that is not among the shown
    // categories marks "Tümü" and "Kategorisiz" instead of leaving the lists without a mark.
    const bool noSelection = selection.isEmpty();
    QVector<CategoryChoice> chips { { CategoryChoice::Kind::all, {},
        translate(QStringLiteral("Tümü")), noSelection } };
    chips += entries;
    QVector<CategoryChoice> choices { { CategoryChoice::Kind::none, {},
        translate(QStringLiteral("Kategorisiz")), noSelection } };
    choices += entries;
    choices.append(
        { CategoryChoice::Kind::add, {}, translate(QStringLiteral("Yeni kategori ekle")), false });
    m_chips.setChoices(std::move(chips));
    m_choices.setChoices(std::move(choices));
    emit categoriesChanged();
}

QString ProductCategories::shownSelection() const
{
    for (const db::Category &c : shown()) {
        if (c.id == m_selectedId)
            return c.id;
    }
    return {};
}

void ProductCategories::reload()
{
    read();
}

void ProductCategories::createCategory(const QString &name, const QString &userId)
{
    create(name, userId);
}

QCoro::Task<> ProductCategories::read()
{
    // If the business changes while read 1 waits, read 2 raises the counter, and the answer to
    // read 1 finds 1 against 2 and is dropped. The counter also rises when the business is
    // cleared, which discards a waiting read.
    const quint64 generation = ++m_readGeneration;
    m_categories.clear();
    m_failed = false;
    const auto repo = repository();
    if (m_businessId.isEmpty() || !repo) {
        m_loading = false;
        publish();
        co_return;
    }
    m_loading = true;
    publish();
    QPointer<ProductCategories> self(this);
    auto request = repo->getCategories(m_businessId);
    const Result<QVector<db::Category>> result = co_await std::move(request);
    // self turns null when the object is destroyed during the wait, so it is tested before the
    // member next to it.
    if (!self || generation != m_readGeneration)
        co_return;
    m_loading = false;
    m_failed = result.isFailure();
    m_categories = result.valueOrNull().value_or(QVector<db::Category> {});
    publish();
}

QCoro::Task<> ProductCategories::create(QString name, QString userId)
{
    const auto repo = repository();
    if (!repo || m_businessId.isEmpty() || userId.isEmpty())
        co_return;
    QPointer<ProductCategories> self(this);
    auto request = repo->createCategory(m_businessId, userId, name);
    const Result<QString> result = co_await std::move(request);
    if (!self)
        co_return;
    if (result.isFailure()) {
        emit creationFailed(result.failure().message());
        co_return;
    }
    // The new read starts before the id is announced. A handler that selects the id at once may
    // find the list still empty; the entry is marked when the read publishes.
    reload();
    emit categoryCreated(result.value());
}

} // namespace kp
