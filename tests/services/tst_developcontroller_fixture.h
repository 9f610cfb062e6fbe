// Helpers of the develop controller tests: a catalog file in a temporary
// folder with a few photos, and the stored settings read back.
#pragma once

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace pk::test {

// The order of the members matters: they are destroyed from last to first, so the controller goes
// before its catalog, and the catalog closes before the temporary folder is deleted.
struct DevelopFixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    std::unique_ptr<pk::services::DevelopController> controller;
    pk::catalog::PhotoIds ids;

    // count photos, all raw (DNG) or all JPEG; their files are not written.
    explicit DevelopFixture(int count, bool raw = false)
    {
        // On failure the controller stays null and ids stays empty, which ok() reports to the
        // test.
        catalog = pk::catalog::Catalog::create(path());
        if (!catalog)
            return;
        const qint64 folder = catalog->ensureFolder(dir.path() + QStringLiteral("/pictures"));
        QList<pk::catalog::PhotoRecord> records;
        // The names count from 0: three JPEG photos are img0.jpg, img1.jpg and img2.jpg.
        for (int i = 0; i < count; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("img%1.%2").arg(i).arg(raw ? QStringLiteral("dng")
                                                                   : QStringLiteral("jpg"));
            r.fileType = raw ? QStringLiteral("DNG") : QStringLiteral("JPEG");
            r.isRaw = raw;
            records.append(r);
        }
        ids = catalog->addPhotos(records);
        // Built without a render service or task manager. A test that needs them creates another
        // controller on the same catalog.
        controller = std::make_unique<pk::services::DevelopController>(catalog.get(), nullptr,
                                                                       nullptr);
    }
    QString path() const { return dir.filePath(QStringLiteral("test.pkcat")); }
    // Reads through the catalog and not the controller, so a live edit that has not been committed
    // does not show here. The raw flag is passed on because raw photos have other defaults.
    pk::develop::DevelopSettings stored(qint64 id) const
    {
        const pk::catalog::PhotoRecord r = catalog->photo(id);
        return pk::develop::loadStoredSettings(r.developSettings, r.isRaw);
    }
    // This is the position in the undo stack, so it goes down again after an undo.
    int undoCount() const { return catalog->undoStack()->index(); }
    QString undoText() const { return catalog->undoStack()->undoText(); }
    int historyCount(qint64 id) const { return int(catalog->history(id).size()); }
    // Also false for a fixture made with a count of 0, since ids is then empty.
    bool ok() const { return catalog && controller && !ids.isEmpty(); }
};

inline void setExposure(pk::develop::DevelopSettings &s, double v)
{
    s.exposure = v;
}

} // namespace pk::test
