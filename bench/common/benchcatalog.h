// The generated photographer's catalog the catalog-side benchmarks share:
// folders, photos, keywords, stacks and collections of any size, written
// into a temporary folder once per run and opened for writing.
#pragma once

#include "../../tests/common/librarygenerator.h"

#include "catalog/catalog.h"

#include <QTemporaryDir>

#include <memory>

namespace pk::bench {

struct GeneratedCatalog
{
    QTemporaryDir dir;
    // What was generated: counts and the ids of the folders, keywords and
    // collections the benchmarks query.
    pk::test::GeneratedLibrary generated;
    std::unique_ptr<pk::catalog::Catalog> catalog;
};

// Generates a catalog of photoCount photos and opens it, printing what was
// made and how long it took on stderr. Null, with the reason printed, when
// either step fails.
std::unique_ptr<GeneratedCatalog> generateCatalog(int photoCount);

} // namespace pk::bench
