/*
 * Expands the macros that define the `categories` records, including the row's copy-with and
 * to-columns parts.
 */
#include "database/rows/category.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Category, KP_CATEGORIES)
KP_DEFINE_ROW_COPY_WITH(Category, CategoriesCompanion)
KP_DEFINE_ROW_TO_COLUMNS(Category)
KP_DEFINE_COMPANION(CategoriesCompanion)

} // namespace kp::db
