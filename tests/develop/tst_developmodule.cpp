// The Develop module on a real workspace: its interface, the action table,
// the enabled states, the toolbar, the column layout in the settings file,
// the colour readout and the lifetime of its widgets.
#include "testmain.h"

#include "developmodulefixture.h"
#include "developmoduletable.h"

#include "ui/develop/adjustpanel.h"
#include "ui/develop/developleftpanel.h"
#include "ui/widgets/histogramwidget.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/toastoverlay.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

using pk::test::ModuleFixture;
using pk::ui::DevelopCanvas;
using pk::ui::DevelopModule;

namespace {

// The environment variable is read again on each call. clearSettings() empties the file at this
// path, so the variable has to name a directory that the test run may overwrite.
QString settingsPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Pelkamor/Orlenta.conf"));
}

// A new QSettings is opened for each read. Objects on the same file within one process see each
// other's changes at once, so a value written by the module is visible here before it reaches the
// disk. A missing key gives an invalid QVariant, which the panel state test uses to tell "not
// written" from "written but empty".
QVariant storedValue(const QString &key)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    return settings.value(key);
}

// The explicit sync() writes the removal out at once.
void clearSettings()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.clear();
    settings.sync();
}

// The search is by type alone and goes through all descendants, so the left panel must hold a
// column. The result is null if it does not, and callers use it unchecked.
pk::ui::PanelColumn *leftColumn(ModuleFixture &f)
{
    return f.module->leftPanel()->findChild<pk::ui::PanelColumn *>();
}

// The name is the object name of the section, for example "section.presets". An unknown name gives
// null, which callers do not test for.
pk::ui::PanelSection *leftSection(ModuleFixture &f, const char *name)
{
    return f.module->leftPanel()->findChild<pk::ui::PanelSection *>(QLatin1String(name));
}

} // namespace

// The tests share the settings file and the expected rows in kActionRows; modules and fixtures are
// local to each test. QVERIFY and QCOMPARE return from the slot when they fail, so later lines may
// rely on earlier checks. Canvas modes are compared as integers: 0 is After, 1 Before, 2 side by
// side, 3 top/bottom, and 4 and 5 are the two splits.
class TestDevelopModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row, so a layout stored by one
    // test cannot reach the next, even when that test stopped halfway.
    void init() { clearSettings(); }

    // The calls go through the IModule pointer and are compared with the typed accessors of the
    // concrete class. The casts are there because QCOMPARE wants both sides to have the same type.
    void interfaceAnswers()
    {
        ModuleFixture f;
        pk::ui::IModule *module = f.module.get();
        QCOMPARE(module->id(), QStringLiteral("develop"));
        QCOMPARE(module->title(), QStringLiteral("Develop"));
        QVERIFY(module->topBar() == nullptr);
        QVERIFY(module->wantsFilmstrip());
        QCOMPARE(module->toolbar()->objectName(), QStringLiteral("develop.toolbar"));
        QCOMPARE(module->centerWidget(), static_cast<QWidget *>(f.canvas()));
        QCOMPARE(module->rightPanel(), static_cast<QWidget *>(f.module->adjustPanel()));
        QCOMPARE(module->leftPanel(), static_cast<QWidget *>(f.module->developLeftPanel()));
        QCOMPARE(module->object(), static_cast<QObject *>(f.module.get()));
        // This counts actions, not menu entries: kActionRows also has rows without a name, so its
        // length is a different number. Adding or removing an action means changing this count as
        // well as the table.
        QCOMPARE(f.module->actions().size(), 59);
    }

    void createdThroughTheFactory()
    {
        QObject parent;
        pk::ui::IModule *module = pk::ui::createDevelopModule(&parent);
        QVERIFY(module);
        QCOMPARE(module->object()->parent(), &parent);
        QCOMPARE(module->id(), QStringLiteral("develop"));
        // Never placed: the parent's end deletes the module, which deletes
        // its unplaced widgets (LeakSanitizer checks).
    }

    // Entry i is compared with row i, so the order of the menus is part of the check. The size is
    // compared first, which keeps the loop from reading past the end of the table.
    void contributionsFollowTheTable()
    {
        ModuleFixture f;
        const QList<pk::ui::MenuContribution> entries = f.module->menuContributions();
        QCOMPARE(entries.size(), int(std::size(pk::test::kActionRows)));
        for (int i = 0; i < entries.size(); ++i) {
            const pk::test::ActionRow &row = pk::test::kActionRows[i];
            QCOMPARE(entries[i].menu, QString::fromUtf8(row.menu));
            QCOMPARE(entries[i].submenu, QString::fromUtf8(row.submenu));
            // A row with an empty name expects an entry that carries no action. There is no name
            // to print in that case, so the failure message gives the index.
            if (row.name[0] == 0)
                QVERIFY2(entries[i].action == nullptr, qPrintable(QString::number(i)));
            else
                QCOMPARE(entries[i].action->objectName(), QString::fromUtf8(row.name));
        }
    }

    void actionTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcuts");
        for (const pk::test::ActionRow &row : pk::test::kActionRows) {
            // Rows without a name have no action to look up. The name of the others also serves as
            // the data tag, so a failure names its action.
            if (row.name[0] == 0)
                continue;
            QTest::newRow(row.name) << QString::fromUtf8(row.name) << QString::fromUtf8(row.text)
                                    << QString::fromUtf8(row.shortcuts);
        }
    }
    // The module is built bare, without context, photo or window, so names, texts and shortcuts
    // must be complete after construction.
    void actionTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, shortcuts);
        DevelopModule module;
        QAction *action = module.action(name);
        QVERIFY(action);
        QCOMPARE(action->objectName(), name);
        QCOMPARE(action->text(), text);
        // The shortcuts are joined in the order the action lists them, so the order in the table
        // counts: keys A and B must be written "A; B", and an action without shortcuts matches an
        // empty text. The portable format keeps the result the same on each platform.
        QStringList keys;
        for (const QKeySequence &key : action->shortcuts()) {
            QVERIFY(!key.isEmpty());
            keys << key.toString(QKeySequence::PortableText);
        }
        QCOMPARE(keys.join(QStringLiteral("; ")), shortcuts);
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        // The property must not be set at all. A value of false would still be a valid QVariant
        // and fail here.
        QVERIFY(!action->property("global").isValid());
        QCOMPARE(action->parent(), static_cast<QObject *>(&module));
    }

    void withoutPhotoEveryPhotoActionIsOff()
    {
        ModuleFixture f;
        f.module->setContext(f.context);
        f.module->activate();
        QCOMPARE(f.session()->photo(), pk::catalog::PhotoId(0));
        // These are the actions that work without a photo. The loop below compares for equality in
        // both directions, so a new action that needs no photo has to be added here, and one that
        // does need a photo must start disabled.
        const QStringList always = {QStringLiteral("develop.autoSync"), QStringLiteral("develop.showClipping"),
                                    QStringLiteral("develop.beforeAfter"), QStringLiteral("develop.beforeAfterLeftRight"),
                                    QStringLiteral("develop.beforeAfterTopBottom"),
                                    QStringLiteral("develop.beforeAfterSplit"), QStringLiteral("develop.zoomFit"),
                                    QStringLiteral("develop.zoomFill"), QStringLiteral("develop.zoom100"),
                                    QStringLiteral("develop.zoomIn"), QStringLiteral("develop.zoomOut"),
                                    QStringLiteral("develop.toggleZoom")};
        for (auto it = f.module->actions().cbegin(); it != f.module->actions().cend(); ++it)
            QVERIFY2(it.value()->isEnabled() == always.contains(it.key()), qPrintable(it.key()));
        QVERIFY(f.open(0));
        for (const char *name : {"develop.newSnapshot", "develop.convertBW", "develop.copySettings",
                                 "develop.setRating3", "develop.labelBlue", "develop.flagReject", "develop.toolCrop"})
            QVERIFY2(f.action(name)->isEnabled(), name);
        // An open photo is not enough for these. The overlay, hide and brush actions also depend
        // on the current tool, and none has been opened here.
        for (const char *name : {"develop.pasteSettings", "develop.syncSettings", "develop.toolOverlay",
                                 "develop.toolHide", "develop.brushSmaller", "develop.brushFeatherMore"})
            QVERIFY2(!f.action(name)->isEnabled(), name);
    }

    // Each flag but the first stands for two actions: hide covers toolHide and spotVisualize, size
    // the two brush size actions, feather the two feather actions. With "spot", for example,
    // hiding, visualizing and brush size are on while the overlay and feather are off. "wb" is a
    // real current tool that enables none of them.
    void toolActionsFollowTheTool_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("size");
        QTest::addColumn<bool>("feather");
        QTest::newRow("none") << QString() << false << false << false << false;
        QTest::newRow("crop") << QStringLiteral("crop") << true << false << false << false;
        QTest::newRow("spot") << QStringLiteral("spot") << false << true << true << false;
        QTest::newRow("mask") << QStringLiteral("mask") << true << false << true << true;
        QTest::newRow("wb") << QStringLiteral("wb") << false << false << false << false;
    }
    void toolActionsFollowTheTool()
    {
        QFETCH(QString, tool);
        QFETCH(bool, overlay);
        QFETCH(bool, hide);
        QFETCH(bool, size);
        QFETCH(bool, feather);
        ModuleFixture f(pk::test::modulePhotos(1));
        // The photo comes before the tool, since these actions are off without a photo.
        QVERIFY(f.start());
        f.module->setTool(tool);
        QCOMPARE(f.module->currentTool(), tool);
        QCOMPARE(f.action("develop.toolOverlay")->isEnabled(), overlay);
        QCOMPARE(f.action("develop.toolHide")->isEnabled(), hide);
        QCOMPARE(f.action("develop.spotVisualize")->isEnabled(), hide);
        QCOMPARE(f.action("develop.brushSmaller")->isEnabled(), size);
        QCOMPARE(f.action("develop.brushLarger")->isEnabled(), size);
        QCOMPARE(f.action("develop.brushFeatherLess")->isEnabled(), feather);
        QCOMPARE(f.action("develop.brushFeatherMore")->isEnabled(), feather);
    }

    void toolbarModeButtons()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        const QStringList texts = {QStringLiteral("Before"), QStringLiteral("Side by Side"),
                                   QStringLiteral("Top / Bottom"), QStringLiteral("Split")};
        QList<QToolButton *> buttons;
        // Object names count from 1 and the list from 0, so buttons[1] is develop.modeButton2,
        // "Side by Side", and clicking it gives mode 2. Four buttons serve five modes because 4
        // and 5 share the Split button.
        for (int mode = 1; mode <= 4; ++mode) {
            auto *button = f.module->toolbar()->findChild<QToolButton *>(QStringLiteral("develop.modeButton%1").arg(mode));
            QVERIFY(button);
            QCOMPARE(button->text(), texts[mode - 1]);
            buttons << button;
        }
        QWidget *bar = f.module->toolbar()->findChild<QWidget *>(QStringLiteral("develop.beforeAfterBar"));
        // Without a photo every request gives After.
        f.module->setContext(f.context);
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(int(f.canvas()->mode()), 0);
        QVERIFY(f.start());
        // isVisible() is true only when all ancestors are shown too, so the bar can be judged only
        // once start() has succeeded.
        QVERIFY(!bar->isVisible());
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(int(f.canvas()->mode()), 2);
        QVERIFY(buttons[1]->isChecked());
        QVERIFY(bar->isVisible());
        // The checked mode again returns to After.
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(int(f.canvas()->mode()), 0);
        QVERIFY(!buttons[1]->isChecked());
        QVERIFY(!bar->isVisible());
        // Split top/bottom checks the Split button.
        f.module->setCanvasMode(5);
        QVERIFY(buttons[3]->isChecked());
        QVERIFY(!buttons[0]->isChecked());
        // A comparison mode closes the tool; opening a tool returns to After.
        f.module->setTool(QStringLiteral("crop"));
        QCOMPARE(int(f.canvas()->mode()), 0);
        f.module->setCanvasMode(1);
        QCOMPARE(f.module->currentTool(), QString());
        QCOMPARE(int(f.canvas()->mode()), 1);
        // The mode is 1 at this point, so the 0 checked next can only come from deactivate().
        f.module->deactivate();
        QCOMPARE(int(f.canvas()->mode()), 0);
    }

    void splitCycleEndsInAfter()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        // The actions use Qt::WindowShortcut, so the key presses reach them only while the window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Shift+Y steps from After (0) to the first split (4), to the second (5) and back to 0.
        // Backslash then goes from 0 to 1.
        f.key(Qt::Key_Y, Qt::ShiftModifier);
        QCOMPARE(int(f.canvas()->mode()), 4);
        f.key(Qt::Key_Y, Qt::ShiftModifier);
        QCOMPARE(int(f.canvas()->mode()), 5);
        f.key(Qt::Key_Y, Qt::ShiftModifier);
        QCOMPARE(int(f.canvas()->mode()), 0);
        f.key(Qt::Key_Backslash);
        QCOMPARE(int(f.canvas()->mode()), 1);
    }

    void zoomControlAndLabel()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        auto *control = f.module->toolbar()->findChild<pk::ui::SegmentedControl *>(QStringLiteral("develop.zoomControl"));
        auto *label = f.module->toolbar()->findChild<QLabel *>(QStringLiteral("develop.zoomLabel"));
        QVERIFY(control && label);
        f.module->setContext(f.context);
        // The toolbar is refreshed by hand to show that the label stays empty with a context but
        // no photo.
        f.module->updateToolbar();
        QCOMPARE(label->text(), QString());
        QVERIFY(f.start());
        // A ratio of 0.5 matches no segment, so the control shows no selection (-1) while the
        // label still reads 50%. A ratio of 1.0 selects segment 2, and Fit selects segment 0.
        f.view()->setZoomRatio(0.5);
        QCOMPARE(control->currentIndex(), -1);
        QCOMPARE(label->text(), QStringLiteral("50%"));
        f.view()->setZoomRatio(1.0);
        QCOMPARE(control->currentIndex(), 2);
        QCOMPARE(label->text(), QStringLiteral("100%"));
        f.view()->setZoomMode(pk::ui::ImageView::Fit);
        QCOMPARE(control->currentIndex(), 0);
    }

    void latencyLabel()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        auto *label = f.module->toolbar()->findChild<QLabel *>(QStringLiteral("develop.latency"));
        QVERIFY(label->property("dim").toBool());
        // No events are processed between reading the statistics and comparing the label, so both
        // describe the same frame. Times are rounded to whole milliseconds: 12.4 reads "12 ms" and
        // 12.6 reads "13 ms".
        const auto &stats = f.session()->stats();
        QVERIFY(stats.framesShown > 0);
        QCOMPARE(label->text(), QStringLiteral("%1 ms").arg(qRound(stats.lastLatencyMs)));
        QCOMPARE(label->toolTip(),
                 QStringLiteral("Time from the last change to its image on screen (average %1 ms, render %2 ms)")
                     .arg(qRound(stats.meanLatencyMs))
                     .arg(qRound(stats.lastRenderMs)));
    }

    void clippingButtonAndAction()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        auto *clip = f.module->toolbar()->findChild<QToolButton *>(QStringLiteral("develop.clipButton"));
        // Button, action and session have to agree whichever side starts the change. The click
        // switches on both clipping flags and checks the action; triggering the action then
        // switches clipping off and unchecks the button.
        QTest::mouseClick(clip, Qt::LeftButton);
        QVERIFY(f.session()->clipShadows() && f.session()->clipHighlights());
        QVERIFY(f.action("develop.showClipping")->isChecked());
        f.action("develop.showClipping")->trigger();
        QVERIFY(!f.session()->clipShadows());
        QVERIFY(!clip->isChecked());
    }

    void readoutFollowsThePointer()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        pk::ui::HistogramWidget *histogram = f.module->adjustPanel()->histogram();
        const QPointF point(0.1, 0.6);
        // The point must have a valid colour, otherwise the readout would stay empty and the image
        // comparison below would fail for an unrelated reason.
        const QColor colour = f.session()->colorAt(point);
        QVERIFY(colour.isValid());
        // The readout line under the plot is painted: with a colour it
        // differs from the empty line, and leaving clears it again.
        const QImage empty = histogram->grab().toImage();
        // The view's signals are emitted directly with normalized coordinates, so the test does
        // not depend on window size or zoom.
        Q_EMIT f.view()->mouseMovedNormalized(point);
        const QImage shown = histogram->grab().toImage();
        QVERIFY(shown != empty);
        Q_EMIT f.view()->mouseLeft();
        QCOMPARE(histogram->grab().toImage(), empty);
        // The same point must paint the same image again. It also puts a colour back, so that the
        // next step has something to clear.
        Q_EMIT f.view()->mouseMovedNormalized(point);
        QCOMPARE(histogram->grab().toImage(), shown);
        // A point without preview colour clears it.
        Q_EMIT f.view()->mouseMovedNormalized(QPointF(1.5, 0.5));
        QCOMPARE(histogram->grab().toImage(), empty);
    }

    void panelStateIsStoredPerCatalog()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        const QString group = QStringLiteral("develop/") + f.space->catalog()->catalogId();
        QCOMPARE(f.module->panelStateGroup(), group);
        // Starting the module alone writes nothing; the first stored layout comes from the toggle
        // below.
        QVERIFY(!storedValue(group + QStringLiteral("/leftPanels")).isValid());
        leftSection(f, "section.presets")->toggle();
        const QByteArray left = storedValue(group + QStringLiteral("/leftPanels")).toByteArray();
        QVERIFY(!left.isEmpty());
        QCOMPARE(left, leftColumn(f)->saveState());
        // Only a left section was toggled, yet the right layout is stored as well.
        QVERIFY(!storedValue(group + QStringLiteral("/rightPanels")).toByteArray().isEmpty());

        // A fresh module takes the layout back and does not write it again.
        ModuleFixture g(pk::test::modulePhotos(1));
        // The key contains the catalog id, so g must run on f's catalog to find the stored layout.
        // The swap exchanges the owners and not the objects, so the workspace used by f.module
        // stays alive. The context holds a plain pointer and has to be set again after the swap.
        g.space.swap(f.space);
        g.context.workspace = g.space->workspace.get();
        g.module->setContext(g.context);
        QVERIFY(leftSection(g, "section.presets")->isCollapsed());
        // The empty context detaches g's module from the borrowed workspace before ownership goes
        // back to f.
        g.module->setContext(pk::ui::ModuleContext());
        g.space.swap(f.space);
    }

    void panelStateWithoutCatalogOrWithBadBytes()
    {
        {
            ModuleFixture f(pk::test::modulePhotos(1));
            // Without a workspace there is no catalog id and so no group. Toggling a section must
            // then leave no "develop/" key in the file.
            f.module->setContext(pk::ui::ModuleContext());
            QCOMPARE(f.module->panelStateGroup(), QString());
            leftSection(f, "section.presets")->toggle();
            QSettings settings(settingsPath(), QSettings::IniFormat);
            QVERIFY2(settings.allKeys().filter(QStringLiteral("develop/")).isEmpty(), qPrintable(settings.allKeys().join(u' ')));
        }
        ModuleFixture f(pk::test::modulePhotos(1));
        const QString group = QStringLiteral("develop/") + f.space->catalog()->catalogId();
        {
            // The bad values have to be stored before start(). The inner scope ends the QSettings
            // object, which writes them out.
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue(group + QStringLiteral("/leftPanels"), QByteArray("not a layout"));
            settings.setValue(group + QStringLiteral("/rightPanels"), QByteArray("\x01\x02", 2));
        }
        const QByteArray before = leftColumn(f)->saveState();
        QVERIFY(f.start());
        QCOMPARE(leftColumn(f)->saveState(), before);
        // Unreadable bytes are left as they are: the sections keep their built-in state, and
        // starting does not replace the stored value with it.
        QCOMPARE(storedValue(group + QStringLiteral("/leftPanels")).toByteArray(), QByteArray("not a layout"));
    }

    void toastWithoutShowToastGoesOnTheCanvas()
    {
        // With false the fixture supplies no toast handler, so the module must create its own
        // overlay as a descendant of the canvas. A call with text alone gives kind 0.
        ModuleFixture f(pk::test::modulePhotos(1), false);
        QVERIFY(f.start());
        QVERIFY(f.toasts.isEmpty());
        f.module->showToast(QStringLiteral("Hello"));
        auto *toast = f.canvas()->findChild<pk::ui::ToastOverlay *>();
        QVERIFY(toast);
        QCOMPARE(toast->text(), QStringLiteral("Hello"));
        QCOMPARE(toast->kind(), 0);
    }

    void unplacedWidgetsGoWithTheModule()
    {
        auto module = std::make_unique<DevelopModule>();
        // A QPointer becomes null when its object is deleted, so the deletion can be checked
        // without touching freed memory.
        QPointer<QWidget> canvas = module->centerWidget();
        QPointer<QWidget> left = module->leftPanel();
        QPointer<QWidget> right = module->rightPanel();
        QPointer<QWidget> bar = module->toolbar();
        QWidget holder;
        // Giving the toolbar a parent counts as placing it. The module must then leave it alone,
        // and holder deletes it at the end of the scope.
        bar->setParent(&holder);
        module.reset();
        QVERIFY(canvas.isNull());
        QVERIFY(left.isNull());
        QVERIFY(right.isNull());
        QVERIFY(!bar.isNull());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included after
// the class definition.
PK_TEST_CLASS(TestDevelopModule)
#include "tst_developmodule.moc"
