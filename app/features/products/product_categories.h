#pragma once

// The categories of a business as the category chips and the category selector show them: one
// entry per name (the selected one winning among same-named categories), read afresh whenever
// the business changes or reload() is called.
//
//   ProductCategories { businessId: "…"; selectedId: root.categoryId }

#include "features/products/category_choice_list_model.h"
#include "features/products/product_repository.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kp {

class ProductCategories : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business whose categories are shown; empty: none.
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY businessIdChanged)
    /// The chosen category id; empty: none.
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    /// The chip row: "Tümü", then one entry per category name in sort order.
    Q_PROPERTY(kp::CategoryChoiceListModel *chips READ chips CONSTANT)
    /// The selector: "Kategorisiz", one entry per category name, then "Yeni kategori ekle".
    Q_PROPERTY(kp::CategoryChoiceListModel *choices READ choices CONSTANT)
    /// The business has categories to show (the chip row takes no space without them).
    Q_PROPERTY(bool hasCategories READ hasCategories NOTIFY categoriesChanged)
    /// The selected id when one of the shown categories has it, else "".
    Q_PROPERTY(QString shownSelection READ shownSelection NOTIFY categoriesChanged)
    /// The categories are being read.
    Q_PROPERTY(bool loading READ loading NOTIFY categoriesChanged)
    /// The last read failed (the list is then empty).
    Q_PROPERTY(bool failed READ failed NOTIFY categoriesChanged)

public:
    explicit ProductCategories(QObject *parent = nullptr);
    /// Reads through the given repository instead of the process-wide one.
    void setRepository(std::shared_ptr<ProductRepository> repository);

    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &id);
    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString &id);
    CategoryChoiceListModel *chips() { return &m_chips; }
    CategoryChoiceListModel *choices() { return &m_choices; }
    bool hasCategories() const { return !shown().isEmpty(); }
    QString shownSelection() const;
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }

    /// Reads the categories again.
    Q_INVOKABLE void reload();
    /// Finds or creates the category with this name for the user; answers with categoryCreated
    /// or creationFailed.
    Q_INVOKABLE void createCategory(const QString &name, const QString &userId);

signals:
    void businessIdChanged();
    void selectedIdChanged();
    void categoriesChanged();
    /// The category to select after a creation.
    void categoryCreated(const QString &id);
    /// The creation failed with this text.
    void creationFailed(const QString &message);

private:
    QCoro::Task<> read();
    QCoro::Task<> create(QString name, QString userId);
    std::shared_ptr<ProductRepository> repository() const;
    QVector<db::Category> shown() const;
    /// Rebuilds both lists from the read categories and the selection, and notifies.
    void publish();

    std::shared_ptr<ProductRepository> m_repository;
    QString m_businessId;
    QString m_selectedId;
    QVector<db::Category> m_categories;
    bool m_loading = false;
    bool m_failed = false;
    CategoryChoiceListModel m_chips;
    CategoryChoiceListModel m_choices;
    quint64 m_readGeneration = 0;
};

} // namespace kp
