// Generation of the benchmarks' shared catalog.
#include "benchcatalog.h"

#include <QElapsedTimer>

#include <cstdio>

namespace pk::bench {

// The result owns both the temporary folder and the open catalog. Members are destroyed in reverse
// order, so the catalog closes before its folder is removed; keep dir declared first.
std::unique_ptr<GeneratedCatalog> generateCatalog(int photoCount)
{
    auto result = std::make_unique<GeneratedCatalog>();
    // Started before generation and read after the open, so the printed time covers both steps.
    QElapsedTimer timer;
    timer.start();
    const QString path = result->dir.filePath(QStringLiteral("bench.pkcat"));
    result->generated = pk::test::generateLibrary(path, photoCount);
    if (!result->generated.ok) {
        std::fprintf(stderr, "generating the catalog failed: %s\n", qPrintable(result->generated.error));
        // Returning null destroys result, which also removes the temporary folder and whatever was
        // written there.
        return nullptr;
    }
    QString error;
    result->catalog = pk::catalog::Catalog::open(path, &error);
    if (!result->catalog) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(error));
        return nullptr;
    }
    const pk::test::GeneratedLibrary &g = result->generated;
    std::fprintf(stderr, "generated %d photos, %d folders, %d keywords (%d assignments), %d stacks in %lld ms\n",
                 g.photos, g.folders, g.keywords, g.keywordAssignments, g.stacks,
                 static_cast<long long>(timer.elapsed()));
    return result;
}

} // namespace pk::bench
