// Shared pieces of the main-window tests: probe modules that record what the
// window asks of them, catalogs with photo rows, and the window's widgets by
// object name.
#pragma once

#include "shellenvironment.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/workspace.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/toastoverlay.h"

#include <QFileInfo>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace pk::test {

// What the probes saw, in order: "<id>:<call>", and every context they got.
struct ProbeLog
{
    QStringList calls;
    QList<pk::ui::ModuleContext> contexts;
    // Runs parallel to contexts: entry i is the id of the module that got contexts[i].
    QStringList contextOwners;
};

// A module that records its calls. Widgets are plain and made on demand;
// which of them exist is chosen at construction.
class ProbeModule : public QObject, public pk::ui::IModule
{
public:
    struct Parts
    {
        // The defaults give both side panels and the filmstrip, but no top bar or toolbar.
        bool left = true;
        bool right = true;
        bool top = false;
        bool toolbar = false;
        bool filmstrip = true;
    };

    ProbeModule(const QString &id, ProbeLog *log, Parts parts, QObject *parent)
        : QObject(parent)
        , m_id(id)
        , m_log(log)
        , m_parts(parts)
    {
    }
    ~ProbeModule() override
    {
        // The widgets are made without a parent, so one never placed in a window would leak. A
        // widget already deleted by its parent has cleared its QPointer, and deleting null does
        // nothing.
        for (const QPointer<QWidget> &w : {m_center, m_left, m_right, m_top, m_toolbar})
            delete w.data();
    }

    QString id() const override { return m_id; }
    // Upper-cases the first letter only: "library" gives "Library".
    QString title() const override { return m_id.left(1).toUpper() + m_id.mid(1); }
    QWidget *centerWidget() override { return make(m_center, true, QStringLiteral("center")); }
    QWidget *leftPanel() override { return make(m_left, m_parts.left, QStringLiteral("left")); }
    QWidget *rightPanel() override { return make(m_right, m_parts.right, QStringLiteral("right")); }
    QWidget *topBar() override { return make(m_top, m_parts.top, QStringLiteral("top")); }
    QWidget *toolbar() override { return make(m_toolbar, m_parts.toolbar, QStringLiteral("toolbar")); }
    bool wantsFilmstrip() const override { return m_parts.filmstrip; }
    void setContext(const pk::ui::ModuleContext &context) override
    {
        // The three appends belong together, since contextOwners is matched to contexts by index.
        m_log->calls << m_id + QStringLiteral(":setContext");
        m_log->contexts << context;
        m_log->contextOwners << m_id;
    }
    void activate() override { m_log->calls << m_id + QStringLiteral(":activate"); }
    void deactivate() override { m_log->calls << m_id + QStringLiteral(":deactivate"); }
    QList<pk::ui::MenuContribution> menuContributions() override { return {}; }
    QObject *object() override { return this; }

private:
    QWidget *make(QPointer<QWidget> &slot, bool wanted, const QString &part)
    {
        // An unwanted part is null on every call; the centre always passes true, so it always
        // exists.
        if (!wanted)
            return nullptr;
        // Made on the first request and the same widget after that. If its owner has deleted it,
        // the QPointer is null again and a new one is made.
        if (!slot) {
            slot = new QWidget;
            // Gives names such as "develop.left", so a test can find the part of one particular
            // module.
            slot->setObjectName(m_id + QLatin1Char('.') + part);
        }
        return slot;
    }

    QString m_id;
    ProbeLog *m_log;
    Parts m_parts;
    QPointer<QWidget> m_center, m_left, m_right, m_top, m_toolbar;
};

inline pk::ui::ModuleRow probeRow(const QString &id, ProbeLog *log, ProbeModule::Parts parts = {})
{
    // The id serves as the first two fields of the row. The lambda keeps the bare log pointer, so
    // the log must outlive every module made from the row. The window becomes the module's QObject
    // parent and so deletes it.
    return {id, id, [id, log, parts](pk::ui::MainWindow *window) -> pk::ui::IModule * {
                return new ProbeModule(id, log, parts, window);
            }};
}

inline QList<pk::ui::ModuleRow> fourProbes(ProbeLog *log)
{
    // All four share one log, so calls shows the order across modules, for example one module's
    // deactivate against the next one's activate.
    return {probeRow(QStringLiteral("library"), log), probeRow(QStringLiteral("develop"), log),
            probeRow(QStringLiteral("print"), log), probeRow(QStringLiteral("slideshow"), log)};
}

// Adds count photo rows in one folder beside the catalog.
inline pk::catalog::PhotoIds addPhotoRows(pk::catalog::Catalog *catalog, int count)
{
    // Only rows are added; no image files are written here. For a catalog at /tmp/a/x.db the
    // folder is /tmp/a/photos.
    const qint64 folder = catalog->ensureFolder(QFileInfo(catalog->path()).absolutePath() + QStringLiteral("/photos"));
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < count; ++i) {
        pk::catalog::PhotoRecord r;
        r.folderId = folder;
        // Zero-padded to four digits, so name order equals row order up to 10000 rows: 0 gives
        // IMG_0000.jpg, 12 gives IMG_0012.jpg.
        r.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        r.fileType = QStringLiteral("jpg");
        r.width = 64;
        r.height = 48;
        records.append(r);
    }
    return catalog->addPhotos(records);
}

// A new catalog at path with count photo rows, closed again.
inline bool makeCatalog(const QString &path, int count)
{
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
    if (!ws)
        return false;
    // A count of 0 skips the insert and counts as success; otherwise as many ids as rows asked for
    // must come back.
    const bool ok = count == 0 || addPhotoRows(ws->catalog(), count).size() == count;
    // Closed even when adding rows failed, before the result is returned.
    ws->close(false);
    return ok;
}

template<typename T = QWidget>
T *part(pk::ui::MainWindow &window, const char *name)
{
    // Searches the whole widget tree below the window; null when no object has both this name and
    // type T.
    return window.findChild<T *>(QLatin1String(name));
}

inline QString summaryText(pk::ui::MainWindow &window)
{
    // A missing label and an empty one both read as an empty string.
    auto *label = part<QLabel>(window, "shell.summary");
    return label ? label->text() : QString();
}

// The text of the toast over the centre slot while it is shown.
inline QString toastText(pk::ui::MainWindow &window)
{
    QWidget *center = part(window, "shell.center");
    // Only direct children of the centre slot count, so a toast inside a module's own widget isn't
    // taken for the window's.
    auto *toast = center ? center->findChild<pk::ui::ToastOverlay *>(QStringLiteral("pkToastOverlay"),
                                                                      Qt::FindDirectChildrenOnly)
                         : nullptr;
    // isVisible also needs every ancestor to be shown, so this stays empty until the test has
    // shown the window.
    return toast && toast->isVisible() ? toast->text() : QString();
}

} // namespace pk::test
