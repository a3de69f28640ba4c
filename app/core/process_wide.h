#pragma once

// The process-wide instance of a service: made on first use, replaceable in tests.
//
//   std::shared_ptr<Repo> Repo::instance() { return processWide<Repo>([] { ... }); }
//   void Repo::setInstance(std::shared_ptr<Repo> r) { processWideSlot<Repo>() = std::move(r); }

#include <memory>

namespace kp {

/// The slot that holds the process-wide T (empty until made or set).
template <typename T> std::shared_ptr<T> &processWideSlot()
{
    static std::shared_ptr<T> slot;
    return slot;
}

/// The process-wide T, made by `make` when the slot is empty.
template <typename T, typename Make> std::shared_ptr<T> processWide(Make make)
{
    std::shared_ptr<T> &slot = processWideSlot<T>();
    if (!slot)
        slot = make();
    return slot;
}

} // namespace kp
