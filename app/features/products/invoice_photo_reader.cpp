/*
 * Keeps the one installed reader in a shared process-wide slot and hands it out as a non-owning
 * pointer.
 */
#include "features/products/invoice_photo_reader.h"

#include "core/process_wide.h"

namespace kp {

InvoicePhotoReader *InvoicePhotoReader::instance()
{
    return processWideSlot<InvoicePhotoReader>().get();
}

void InvoicePhotoReader::setInstance(std::shared_ptr<InvoicePhotoReader> reader)
{
    processWideSlot<InvoicePhotoReader>() = std::move(reader);
}

} // namespace kp
