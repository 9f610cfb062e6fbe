// Shared fixtures of the export dialog tests: a real workspace over a
// temporary catalog with photo records, the export and watermark preset
// stores emptied of user presets, no remembered export, and helpers that find
// the dialog's controls and drive them.
#pragma once

#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/appdialogs/exportdialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace pk::test {

struct ExportDialogFixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;

    ExportDialogFixture()
    {
        QSettings().remove(QStringLiteral("export/previous"));
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("test.pkcat")), &error);
        if (!workspace)
            qWarning("workspace: %s", qPrintable(error));
        else
            clearUserPresets();
    }
    ~ExportDialogFixture()
    {
        if (workspace)
            clearUserPresets();
        QSettings().remove(QStringLiteral("export/previous"));
    }

    // The stores live below the shared test data folder: every test starts
    // with the built-ins alone.
    void clearUserPresets() const
    {
        for (pk::services::JsonPresetStore *store : {exportStore(), watermarkStore()}) {
            QDir(store->folder()).removeRecursively();
            store->reload();
        }
    }

    pk::catalog::Catalog *catalog() const { return workspace->catalog(); }
    pk::services::JsonPresetStore *exportStore() const { return workspace->presetStore()->exportPresets(); }
    pk::services::JsonPresetStore *watermarkStore() const { return workspace->presetStore()->watermarks(); }

    // Catalog records (no files) "IMG_0001.jpg", "IMG_0002.jpg", ... of the
    // given size, in one batch.
    pk::catalog::PhotoIds addPhotos(int count, int width = 6000, int height = 4000) const
    {
        const qint64 folder = catalog()->ensureFolder(dir.filePath(QStringLiteral("photos")));
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 1; i <= count; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("jpg");
            r.width = width;
            r.height = height;
            records.append(r);
        }
        return catalog()->addPhotos(records);
    }

    QString pictures() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Exports");
    }
};

template <typename T>
T *control(const QObject *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

inline QListWidget *presetList(const QObject *dialog)
{
    return control<QListWidget>(dialog, "export.presets");
}

inline QString messageText(const QObject *dialog)
{
    return control<QLabel>(dialog, "export.message")->text();
}

inline QString summaryText(const QObject *dialog)
{
    return control<QLabel>(dialog, "export.summary")->text();
}

// The settings' JSON as compact text, so a failed comparison shows it.
inline QByteArray jsonText(const pk::services::ExportSettings &settings)
{
    return QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
}

// Ticks or unticks the preset row with that id, as a click on its box does.
inline bool tick(pk::ui::ExportDialog &dialog, const QString &id, bool on = true)
{
    QListWidgetItem *item = dialog.findPresetItem(id);
    if (!item)
        return false;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return true;
}

// Clicks the centre of a list row, as the user selects it.
inline void clickRow(QListWidget *list, QListWidgetItem *item)
{
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// Chooses a combo item with the keyboard, which emits activated as the
// user's choice does: End takes the last item, Home the first.
inline void chooseLast(QComboBox *combo)
{
    QTest::keyClick(combo, Qt::Key_End);
}
inline void chooseFirst(QComboBox *combo)
{
    QTest::keyClick(combo, Qt::Key_Home);
}

} // namespace pk::test
