// Shared fixtures of the import run tests: a tree of real photos with a real
// catalog beside it, sidecars with keywords, and scanning as the import
// dialog does before it imports.
#pragma once

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"
#include "services/importservice.h"
#include "tst_importscan_fixture.h"

#include <QJsonObject>

namespace pk::test {

// Writes an XMP sidecar carrying keywords (paths with "|" between levels).
inline bool writeKeywordSidecar(const QString &path, const QStringList &keywords)
{
    pk::imageio::ImageMetadata metadata;
    metadata.keywords = keywords;
    return pk::imageio::writeSidecar(path, metadata, QJsonObject());
}

// A photo tree with a catalog file in a folder of its own.
struct ImportTree : ScanTree
{
    std::unique_ptr<pk::catalog::Catalog> catalog;

    ImportTree() { catalog = pk::catalog::Catalog::create(path(QStringLiteral("catalog/test.pkcat"))); }

    // What the import dialog hands over: the scan of paths with the catalog.
    QList<pk::services::ImportCandidate> scan(const QStringList &relative) const
    {
        QStringList paths;
        for (const QString &r : relative)
            paths.append(path(r));
        return pk::services::ImportService::scanNow(paths, pk::services::ScanOptions{}, catalog.get(), nullptr,
                                                    {});
    }

    pk::services::ImportReport run(const QList<pk::services::ImportCandidate> &candidates,
                                   const pk::services::ImportOptions &options,
                                   pk::services::CancelFlag cancel = nullptr,
                                   const pk::services::ProgressCallback &progress = {})
    {
        return pk::services::ImportService::importNow(*catalog, candidates, options, cancel, progress, {});
    }

    QStringList keywordNames(pk::catalog::PhotoId id) const
    {
        QStringList names;
        for (const auto &k : catalog->keywordsForPhoto(id, false))
            names.append(k.name);
        names.sort();
        return names;
    }
};

inline QStringList failureMessages(const pk::services::ImportReport &report)
{
    QStringList messages;
    for (const auto &f : report.failures)
        messages.append(f.message);
    return messages;
}

} // namespace pk::test
