// Makes changes written through a background catalog connection visible as
// signals of the main catalog.
#pragma once

namespace pk::catalog {
class Catalog;
} // namespace pk::catalog

namespace pk::services {

// Connects each change signal of from (a background job's own connection)
// to the same signal of to with a queued connection, so every change
// committed through from is re-emitted by to, with the same arguments, in
// to's thread and in from's order. Call it in the thread that owns from,
// right after opening it; the connections end when either is destroyed.
void forwardCatalogSignals(pk::catalog::Catalog *from, pk::catalog::Catalog *to);

} // namespace pk::services
