// Shared pieces of the output module tests: a real workspace over a catalog
// file with photos in two folders, a photo list model over the first folder
// (the filmstrip), and a small module on the output base whose settings are
// one number and one note.
#pragma once

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/photolistmodel.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/output/outputmodule.h"
#include "workspacetestaccess.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>

#include <memory>

namespace pk::test {

// A catalog with `inFilmstrip` photos in the folder "shoot" and `outside`
// photos in the folder "other", opened as a workspace; the photo list shows
// the folder "shoot" in capture order. flags[i] is the pick flag of the
// i-th filmstrip photo (0 when not given).
class OutputWorkspace
{
public:
    explicit OutputWorkspace(int inFilmstrip = 5, int outside = 2, const QList<int> &flags = {})
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("Output.pkcat")), &error);
        if (!workspace)
            qFatal("workspace: %s", qPrintable(error));
        const qint64 shoot = catalog()->ensureFolder(dir.filePath(QStringLiteral("shoot")));
        const qint64 other = catalog()->ensureFolder(dir.filePath(QStringLiteral("other")));
        filmstrip = addPhotos(shoot, inFilmstrip, flags, 0);
        elsewhere = addPhotos(other, outside, {}, 100);
        list = std::make_unique<pk::services::PhotoListModel>(catalog(), workspace->previewCache());
        pk::catalog::Query query;
        query.kind = pk::catalog::SourceKind::Folder;
        query.id = shoot;
        list->setQuery(query);
        if (list->ids() != filmstrip)
            qFatal("the filmstrip query did not give the folder's photos in order");
    }
    ~OutputWorkspace()
    {
        list.reset();
        if (workspace)
            workspace->close(false);
    }

    pk::catalog::Catalog *catalog() const { return workspace->catalog(); }
    pk::services::SelectionModel *selection() const { return workspace->selectionModel(); }

    pk::ui::ModuleContext context()
    {
        pk::ui::ModuleContext c;
        c.workspace = workspace.get();
        c.photoList = list.get();
        c.showToast = [this](const QString &text) { toasts << text; };
        return c;
    }

    // The stored state of a module id as a JSON object (empty when none).
    QJsonObject storedState(const QString &id) const
    {
        return QJsonDocument::fromJson(catalog()->setting(id + QStringLiteral("/state")).toString().toUtf8())
            .object();
    }
    QString storedText(const QString &id) const
    {
        return catalog()->setting(id + QStringLiteral("/state")).toString();
    }

    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::services::PhotoListModel> list;
    pk::catalog::PhotoIds filmstrip;
    pk::catalog::PhotoIds elsewhere;
    QStringList toasts;

private:
    pk::catalog::PhotoIds addPhotos(qint64 folder, int count, const QList<int> &flags, int firstMinute)
    {
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < count; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = folder;
            record.fileName = QStringLiteral("IMG_%1.jpg").arg(firstMinute + i, 4, 10, QLatin1Char('0'));
            record.fileType = QStringLiteral("JPG");
            record.flag = pk::catalog::flagFromValue(flags.value(i, 0));
            record.captureTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc())
                                     .addSecs(60 * (firstMinute + i));
            records << record;
        }
        return count > 0 ? catalog()->addPhotos(records) : pk::catalog::PhotoIds();
    }
};

// An output module whose settings are {"options": {"value": n}, "note": text};
// a template keeps "options" (and "absent", which the settings never hold).
// It calls markStateDirty from inside every apply, as a panel's controls
// would, to show that nothing is scheduled while restoring.
class TestOutputModule : public pk::ui::OutputModule
{
    Q_OBJECT
public:
    explicit TestOutputModule(QObject *parent = nullptr)
        : OutputModule(QStringLiteral("test"), QStringLiteral("Test"), QStringLiteral("Test Templates"),
                       QStringLiteral("pktest"), parent)
    {
        preview.resize(400, 300);
    }

    using OutputModule::addLeftPanelWidget;
    using OutputModule::createAction;
    using OutputModule::createSourceCombo;
    using OutputModule::showMessage;

    QWidget *centerWidget() override { return &preview; }

    void setValue(int v)
    {
        value = v;
        markStateDirty();
    }

    int value = 0;
    QString note;
    int photoListChanges = 0;
    int refreshes = 0;
    int applies = 0;
    int activations = 0;
    int deactivations = 0;
    bool lastApplyAsTemplate = false;
    bool dirtyDuringApply = false;
    QList<pk::catalog::PhotoId> photosAtRefresh;
    QWidget preview;
    bool noPreview = false;

protected:
    QList<pk::services::Preset> builtInTemplates() const override
    {
        QList<pk::services::Preset> list;
        const auto builtin = [&list](const QString &key, const QString &name, int v) {
            pk::services::Preset p;
            p.id = QStringLiteral("builtin.test.") + key;
            p.group = QStringLiteral("Orlenta Templates");
            p.name = name;
            p.settings = {{QStringLiteral("options"), QJsonObject{{QStringLiteral("value"), v}}}};
            p.builtin = true;
            list << p;
        };
        builtin(QStringLiteral("one"), QStringLiteral("One"), 1);
        builtin(QStringLiteral("two"), QStringLiteral("Two"), 2);
        return list;
    }
    QJsonObject settingsJson() const override
    {
        return {{QStringLiteral("options"), QJsonObject{{QStringLiteral("value"), value}}},
                {QStringLiteral("note"), note}};
    }
    void applySettingsJson(const QJsonObject &json, bool asTemplate) override
    {
        ++applies;
        lastApplyAsTemplate = asTemplate;
        const QJsonObject options = json.value(QStringLiteral("options")).toObject();
        if (options.contains(QStringLiteral("value")))
            value = options.value(QStringLiteral("value")).toInt();
        else if (!asTemplate)
            value = 0;
        if (json.contains(QStringLiteral("note")))
            note = json.value(QStringLiteral("note")).toString();
        else if (!asTemplate)
            note.clear();
        markStateDirty();
        dirtyDuringApply = isStateDirty() || saveTimer().isActive();
    }
    QStringList templateKeys() const override
    {
        return {QStringLiteral("options"), QStringLiteral("absent")};
    }
    void photoListChanged() override { ++photoListChanges; }
    void refresh() override
    {
        ++refreshes;
        photosAtRefresh = photos();
    }
    void onActivate() override { ++activations; }
    void onDeactivate() override { ++deactivations; }
    QWidget *previewWidget() const override
    {
        return noPreview ? nullptr : const_cast<QWidget *>(&preview);
    }
};

// The folder the module's templates live in, emptied.
inline QString freshTemplateFolder(const OutputWorkspace &ws)
{
    const QString folder = ws.workspace->presetStore()->rootFolder() + QStringLiteral("/Test Templates");
    QFileInfo info(folder);
    if (info.isDir())
        QDir(folder).removeRecursively();
    else if (info.exists())
        QFile::remove(folder);
    return folder;
}

} // namespace pk::test
