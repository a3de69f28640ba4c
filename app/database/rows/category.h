#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct CategoriesCompanion;

/// One row of `categories`: a product category of a business.
struct Category
{
    KP_ROW_RECORD(Category, CategoriesCompanion, KP_CATEGORIES)
    KP_ROW_COPY_WITH(Category, CategoriesCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `categories`: each field present or absent.
struct CategoriesCompanion
{
    KP_COMPANION(CategoriesCompanion, Category, KP_CATEGORIES)
    KP_COMPANION_INSERT(CategoriesCompanion, KP_CATEGORIES)
};

KP_DEFINE_COMPANION_INSERT(CategoriesCompanion, KP_CATEGORIES)

KP_RECORD_HASH(Category)
KP_RECORD_HASH(CategoriesCompanion)

} // namespace kp::db
