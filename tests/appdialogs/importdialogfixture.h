// Shared fixtures of the import dialog tests: a real workspace over a
// temporary catalog, a temporary tree of real image files, the volume lister
// replaced, and helpers that find the dialog's controls and drive them.
#pragma once

#include "../services/tst_importscan_fixture.h"
#include "testmain.h"

#include "services/importservice.h"
#include "services/workspace.h"
#include "ui/appdialogs/importdialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/theme/theme.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include <memory>

namespace pk::test {

// A PNG of the given size in one colour.
inline QString writePng(const QString &path, const QSize &size, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG") ? path : QString();
}

// A workspace over a catalog in its own temporary folder, a tree of files to
// scan, and no volumes unless a test lists some.
struct ImportFixture
{
    QTemporaryDir catalogDir;
    ScanTree tree;
    std::unique_ptr<pk::services::Workspace> workspace;

    ImportFixture()
    {
        QString error;
        workspace = pk::services::Workspace::create(catalogDir.filePath(QStringLiteral("test.pkcat")), &error);
        if (!workspace)
            qWarning("workspace: %s", qPrintable(error));
        pk::ui::ImportDialog::setVolumeLister([] { return QList<pk::services::ImportVolume>(); });
        // Every test starts without remembered options or import presets.
        QSettings().remove(QStringLiteral("import"));
    }
    ~ImportFixture()
    {
        pk::ui::ImportDialog::setVolumeLister({});
        pk::ui::ImportDialog::setDialogRunner({});
        pk::ui::setPathPromptHandler({});
        pk::ui::setPathListPromptHandler({});
        pk::ui::setTextPromptHandler({});
        QSettings().remove(QStringLiteral("import"));
    }

    pk::services::ImportService *service() const { return workspace->importService(); }
    pk::catalog::Catalog *catalog() const { return workspace->catalog(); }

    // Adds an existing file to the catalog as an import would.
    bool addToCatalog(const QString &filePath) const
    {
        const qint64 folder = catalog()->ensureFolder(QFileInfo(pk::services::cleanPath(filePath)).path());
        return folder != 0 && catalog()->addPhoto(recordFor(folder, filePath)) != 0;
    }
};

template <typename T>
T *child(const QObject *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

inline QListWidget *grid(const QObject *dialog)
{
    return child<QListWidget>(dialog, "import.grid");
}

inline QString statusText(const QObject *dialog)
{
    return child<QLabel>(dialog, "import.status")->text();
}

// The grid's item texts in order.
inline QStringList gridNames(const QObject *dialog)
{
    QStringList names;
    const QListWidget *list = grid(dialog);
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

inline QListWidgetItem *gridItem(const QObject *dialog, const QString &name)
{
    const QListWidget *list = grid(dialog);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == name)
            return list->item(i);
    }
    return nullptr;
}

// Chooses the paths and waits until their scan's result is shown.
inline bool scanPaths(pk::ui::ImportDialog &dialog, const QStringList &paths)
{
    QSignalSpy completed(&dialog, &pk::ui::ImportDialog::scanCompleted);
    dialog.setChosenPaths(paths);
    return completed.wait(kWaitMs);
}

// Shows the candidates as the result of a scan the dialog starts now: the
// service hands out ids from one rising sequence, so a probe scan tells the
// id of the dialog's next one. Its own late result is dropped.
inline void showCandidates(pk::ui::ImportDialog &dialog, pk::services::ImportService *service,
                           const QString &emptyFolder, const QList<pk::services::ImportCandidate> &candidates)
{
    const quint64 probe = service->scan({}, pk::services::ScanOptions());
    dialog.setChosenPaths({emptyFolder});
    Q_EMIT service->scanFinished(probe + 1, candidates);
}

inline pk::services::ImportCandidate candidateFor(const QString &path, const QDateTime &captureTime,
                                                  qint64 size = 1000)
{
    pk::services::ImportCandidate candidate;
    candidate.path = pk::services::cleanPath(path);
    candidate.sourceRoot = QFileInfo(candidate.path).path();
    candidate.fileSize = size;
    candidate.captureTime = captureTime;
    return candidate;
}

// Chooses an import mode as the user does, by a click on its segment.
inline void chooseMode(pk::ui::ImportDialog &dialog, int mode)
{
    auto *control = child<pk::ui::SegmentedControl>(&dialog, "import.mode");
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(mode).center());
}

// Chooses a combo box item as the user does: a click on it in the open
// list (activated is sent even for the current item).
inline void chooseItem(QComboBox *combo, int index)
{
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    const QRect rect = view->visualRect(view->model()->index(index, combo->modelColumn(), view->rootIndex()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// Lets every queued thumbnail job finish and delivers what they posted.
inline void finishThumbnails(const QObject *dialog)
{
    child<QThreadPool>(dialog, "import.thumbnailPool")->waitForDone(-1);
    QCoreApplication::sendPostedEvents();
}

} // namespace pk::test
