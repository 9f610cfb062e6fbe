// The mask tool's options panel and mask tree: controls and their names,
// what is usable without a selection, the tree's texts and signature,
// renames and switches in the tree, slider steps and how the panel follows
// the tool without editing.
#include "tst_maskfixture.h"

#include "ui/widgets/colorswatch.h"
#include "ui/widgets/sliderrow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

using namespace pk::test;
using pk::ui::SliderRow;

namespace {

// Adds the options panel to the mask fixture and finds its controls by object name. The destructor
// here runs before that of the base, so the panel is gone before the tool it belongs to.
class PanelFixture : public MaskFixture
{
public:
    bool openPanel()
    {
        if (!open())
            return false;
        panel = tool->optionsPanel();
        panel->resize(320, 1000);
        panel->show();
        // Mouse events and visibility checks need a window that is shown and laid out, so the
        // tests go on only after it is exposed.
        return QTest::qWaitForWindowExposed(panel);
    }
    ~PanelFixture() { delete panel.data(); }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        // Looks through the children by type and object name and gives nullptr when nothing fits.
        // The panel itself is not among its own children.
        return panel->findChild<T *>(name);
    }
    SliderRow *row(const QString &name) const { return child<SliderRow>(name); }
    QTreeWidget *tree() const { return child<QTreeWidget>(QStringLiteral("develop.maskList")); }

    // A guarded pointer, because a test may delete the panel itself. It then turns null, and the
    // destructor's delete does nothing.
    QPointer<QWidget> panel;
};

// Presses a row's handle, moves it in steps towards a value and releases.
void dragRow(SliderRow *row, double value, int steps = 10)
{
    const QPointF centre = row->handleCenter();
    const QPoint press(qRound(centre.x()), qRound(centre.y()));
    // positionOf gives the place of the value as a fraction of the groove, which is turned into a
    // widget x. Pressing at the handle's centre avoids a jump at the start.
    const double target = row->grooveLeft() + row->positionOf(value) * row->grooveWidth();
    QTest::mousePress(row, Qt::LeftButton, {}, press);
    for (int i = 1; i <= steps; ++i) {
        // Spreads the way evenly over the steps, and the last one lands on the target. Positions
        // are rounded to whole pixels, so the value reached only comes near the one asked for.
        const double x = centre.x() + (target - centre.x()) * i / steps;
        QTest::mouseMove(row, QPoint(qRound(x), press.y()));
    }
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(qRound(target), press.y()));
}

// The components are a plain linear gradient at index 0 and an inverted radial one that subtracts
// at index 1. Tests that need a brush append it at index 2.
Mask twoComponentMask()
{
    Mask mask = linearMask(QStringLiteral("Mask 1"));
    MaskComponent radial = radialComponent({0.7, 0.5}, 0.1, 0.1);
    radial.combine = MaskCombine::Subtract;
    radial.invert = true;
    mask.components.append(radial);
    return mask;
}

} // namespace

// The tests work in both directions: they use the panel's controls and look at the tool, the masks
// and the history, or they change the tool and look at the panel. The number of history steps is
// compared before and after to show whether something counted as an edit.
class TstMaskPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsAreNamed_data()
    {
        QTest::addColumn<QString>("name");
        // Each name becomes a row of its own, so a missing control is reported by name and doesn't
        // hide the others.
        for (const char *name : {"develop.maskOptions", "develop.maskNewLinear", "develop.maskNewRadial",
                                 "develop.maskNewBrush", "develop.maskList", "develop.maskAdd",
                                 "develop.maskSubtract", "develop.maskIntersect", "develop.maskInvert",
                                 "develop.maskDuplicate", "develop.maskDelete", "develop.maskOverlay",
                                 "develop.brushSize", "develop.brushFeather", "develop.brushFlow",
                                 "develop.brushDensity", "develop.brushAutoMask", "develop.radialFeather",
                                 "slider.mask.amount", "slider.mask.exposure", "slider.mask.contrast",
                                 "slider.mask.highlights", "slider.mask.shadows", "slider.mask.whites",
                                 "slider.mask.blacks", "slider.mask.temperature", "slider.mask.tint",
                                 "slider.mask.texture", "slider.mask.clarity", "slider.mask.dehaze",
                                 "slider.mask.saturation", "slider.mask.sharpness", "slider.mask.noise",
                                 "slider.mask.colorHue", "slider.mask.colorSaturation", "develop.maskColor",
                                 "develop.maskReset", "develop.maskDone"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void controlsAreNamed()
    {
        QFETCH(QString, name);
        PanelFixture p;
        QVERIFY(p.openPanel());
        // The options name belongs to the panel itself, which findChild would not return.
        if (name == QLatin1String("develop.maskOptions"))
            QCOMPARE(p.panel->objectName(), name);
        else
            QVERIFY(p.child(name));
    }

    void rowsTakeTheirRanges()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        QCOMPARE(p.row(QStringLiteral("develop.brushSize"))->minimum(), 1.0);
        QCOMPARE(p.row(QStringLiteral("develop.brushSize"))->value(), 10.0);
        QCOMPARE(p.row(QStringLiteral("develop.brushFlow"))->minimum(), 1.0);
        QCOMPARE(p.row(QStringLiteral("develop.brushFeather"))->defaultValue(), 50.0);
        QCOMPARE(p.row(QStringLiteral("slider.mask.exposure"))->minimum(), -4.0);
        QCOMPARE(p.row(QStringLiteral("slider.mask.exposure"))->decimals(), 2);
        // Exposure runs to both sides of zero and shows a plus sign. Hue is an angle up to 360 and
        // shows none.
        QVERIFY(p.row(QStringLiteral("slider.mask.exposure"))->showPlusSign());
        QCOMPARE(p.row(QStringLiteral("slider.mask.colorHue"))->maximum(), 360.0);
        QVERIFY(!p.row(QStringLiteral("slider.mask.colorHue"))->showPlusSign());
        QCOMPARE(p.row(QStringLiteral("slider.mask.colorHue"))->gradient(), SliderRow::hueStops());
        QCOMPARE(p.row(QStringLiteral("slider.mask.temperature"))->gradient(), SliderRow::temperatureStops());
        QVERIFY(!p.child(QStringLiteral("develop.maskColor"))->isEnabled());
        // The panel lives as long as its owner keeps it; a new one follows.
        QWidget *first = p.panel;
        // While the panel lives, asking again returns the same one and builds no second.
        QCOMPARE(p.tool->optionsPanel(), first);
        delete first;
        QVERIFY(p.tool->optionsPanel());
        // The guarded pointer went null with the delete, so the new panel is handed to the
        // fixture, which uses it for the lookup below and deletes it at the end.
        p.panel = p.tool->optionsPanel();
        QVERIFY(p.tree());
    }

    void withoutSelectionOnlyTheEditsAreOff()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        QVERIFY(p.seed({linearMask(QStringLiteral("A"))}));
        p.tool->setSelection(-1, -1);
        for (const char *name : {"develop.maskAdd", "develop.maskSubtract", "develop.maskIntersect",
                                 "develop.maskInvert", "develop.maskDuplicate", "develop.maskDelete"})
            QVERIFY2(!p.child(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(!p.row(QStringLiteral("slider.mask.amount"))->isEnabled());
        // Starting a shape, the layer switch and the brush options don't depend on a selected
        // mask, so they stay usable.
        for (const char *name : {"develop.maskNewLinear", "develop.maskNewRadial", "develop.maskNewBrush",
                                 "develop.maskOverlay", "develop.brushSize", "develop.brushFlow"})
            QVERIFY2(p.child(QString::fromLatin1(name))->isEnabled(), name);
        p.tool->setSelection(0, -1);
        QVERIFY(p.child(QStringLiteral("develop.maskDelete"))->isEnabled());
        QVERIFY(p.row(QStringLiteral("slider.mask.amount"))->isEnabled());
    }

    void buttonsAndMenus()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        // Attached after the panel is open, so that only the click on the shape button is counted.
        QSignalSpy hintChanged(p.tool.get(), &MaskTool::hintChanged);
        QTest::mouseClick(p.child<QToolButton>(QStringLiteral("develop.maskNewRadial")), Qt::LeftButton);
        QCOMPARE(p.tool->drawingMode(), 2);
        QVERIFY(p.tool->startsNewMask());
        QCOMPARE(hintChanged.count(), 1);
        // Dragging in the picture draws the radial shape. The resulting mask is the one the
        // following buttons act on.
        p.drag(p.at({0.6, 0.5}), p.at({0.7, 0.6}));
        QCOMPARE(p.masks().size(), 1);
        // Subtract, then a brush from its menu: joins the selected mask.
        auto *subtract = p.child<QToolButton>(QStringLiteral("develop.maskSubtract"));
        QVERIFY(subtract->menu());
        QCOMPARE(subtract->popupMode(), QToolButton::InstantPopup);
        const auto actions = subtract->menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Brush"));
        // Triggers the action directly. A click on the button would open the menu and wait there
        // until it is closed.
        actions.at(2)->trigger();
        QCOMPARE(p.tool->drawingMode(), 3);
        // Here 1 stands for Subtract. The brush will join the selected mask, so it must not start
        // a new one, and its size row has to show.
        QCOMPARE(p.tool->combine(), 1);
        QVERIFY(!p.tool->startsNewMask());
        QVERIFY(p.child(QStringLiteral("develop.brushSize"))->isVisibleTo(p.panel));
        QTest::mouseClick(p.child<QAbstractButton>(QStringLiteral("develop.maskInvert")), Qt::LeftButton);
        QCOMPARE(p.lastStep(), QStringLiteral("Invert Mask"));
        QTest::mouseClick(p.child<QAbstractButton>(QStringLiteral("develop.maskDuplicate")), Qt::LeftButton);
        QCOMPARE(p.masks().size(), 2);
        QTest::mouseClick(p.child<QAbstractButton>(QStringLiteral("develop.maskDelete")), Qt::LeftButton);
        QCOMPARE(p.masks().size(), 1);
        QSignalSpy closed(p.tool.get(), &MaskTool::closeRequested);
        QTest::mouseClick(p.child<QAbstractButton>(QStringLiteral("develop.maskDone")), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        auto *overlay = p.child<QCheckBox>(QStringLiteral("develop.maskOverlay"));
        QVERIFY(overlay->isChecked());
        // Clicks near the left edge, on the box itself, because the middle of a wide check box can
        // lie beyond its text and be ignored.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(8, overlay->height() / 2));
        QVERIFY(!p.tool->isOverlayVisible());
    }

    // Tree -------------------------------------------------------------------------

    void treeTexts()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        Mask mask = twoComponentMask();
        // The first component has nothing before it to combine with, so its text carries no
        // prefix, even when it is set to Intersect.
        mask.components[0].combine = MaskCombine::Intersect;
        Mask disabled = maskOf(QStringLiteral("Off"), {brushComponent({0.2, 0.2})});
        disabled.enabled = false;
        QVERIFY(p.seed({mask, disabled}));
        QTreeWidget *tree = p.tree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem *first = tree->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("Mask 1"));
        QCOMPARE(first->checkState(0), Qt::Checked);
        QVERIFY(first->isExpanded());
        QCOMPARE(first->childCount(), 2);
        QCOMPARE(first->child(0)->text(0), QStringLiteral("Linear Gradient"));
        QCOMPARE(first->child(1)->text(0), QStringLiteral("Subtract Radial Gradient (inverted)"));
        // The item keeps the index of its mask in UserRole and that of its component in the next
        // role. The tool needs both to find what an item stands for.
        QCOMPARE(first->child(1)->data(0, Qt::UserRole).toInt(), 0);
        QCOMPARE(first->child(1)->data(0, Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
        QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Brush"));
        // Picking an item selects it in the tool.
        tree->setCurrentItem(first->child(1));
        QCOMPARE(p.tool->selectedMask(), 0);
        QCOMPARE(p.tool->selectedComponent(), 1);
        tree->setCurrentItem(tree->topLevelItem(1));
        QCOMPARE(p.tool->selectedMask(), 1);
        // An item of a mask selects the mask as a whole, which the tool reports as component -1.
        QCOMPARE(p.tool->selectedComponent(), -1);
    }

    void treeSignature()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        const Mask mask = twoComponentMask();
        QVERIFY(p.seed({mask}));
        // The string holds the id, the name and one group for each component: 000 for the plain
        // linear gradient, 111 for the inverted radial one that subtracts. The mask's amount isn't
        // part of it, in line with the next test, where dragging the amount leaves the tree alone.
        QCOMPARE(p.tool->treeSignature(), mask.id + QStringLiteral("|Mask 1|1:000:111;"));
    }

    void aSliderDragDoesNotRebuildTheTree()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        QVERIFY(p.seed({twoComponentMask()}));
        p.tool->setSelection(0, -1);
        // Read after the selection, so that only rebuilds caused by the drag would show. A hundred
        // moves still have to leave the count as it is.
        const int builds = p.tool->treeBuilds();
        dragRow(p.row(QStringLiteral("slider.mask.amount")), 40.0, 100);
        QCOMPARE(p.tool->treeBuilds(), builds);
        QCOMPARE(p.lastStep(), QStringLiteral("Mask Amount"));
    }

    void uncheckingAnItemDisablesTheMask()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        QVERIFY(p.seed({twoComponentMask()}));
        const int builds = p.tool->treeBuilds();
        const int steps = int(p.history().size());
        p.tree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        // The change may take a turn of the event loop to reach the mask, so the test waits for
        // it. It must cost exactly one history step and one rebuild of the tree.
        QTRY_VERIFY(!p.masks().at(0).enabled);
        QCOMPARE(p.lastStep(), QStringLiteral("Disable Mask"));
        QCOMPARE(p.history().size(), steps + 1);
        QCOMPARE(p.tool->treeBuilds(), builds + 1);
    }

    void renamesInTheTree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("step");
        // A name of spaces alone is refused, and the item gets its former text back without a
        // step. In the other row the spaces at the ends are cut off before the name is stored.
        QTest::newRow("three spaces: the name stays") << "   " << "Mask 1" << false;
        QTest::newRow("spaces around Sky") << " Sky " << "Sky" << true;
    }
    void renamesInTheTree()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(bool, step);
        PanelFixture p;
        QVERIFY(p.openPanel());
        QVERIFY(p.seed({twoComponentMask()}));
        const int steps = int(p.history().size());
        p.tree()->topLevelItem(0)->setText(0, text);
        // Waits for the text in the tree and not just the stored name, because the item itself has
        // to be corrected from what was typed.
        QTRY_COMPARE(p.tree()->topLevelItem(0)->text(0), stored);
        QCOMPARE(p.masks().at(0).name, stored);
        QCOMPARE(p.history().size(), steps + (step ? 1 : 0));
        if (step)
            QCOMPARE(p.lastStep(), QStringLiteral("Rename Mask"));
        // Edits on component items are ignored.
        p.tree()->topLevelItem(0)->child(0)->setText(0, QStringLiteral("Other"));
        // Gives a delayed reaction the chance to run before the steps are counted again. Without
        // this the check could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(p.history().size(), steps + (step ? 1 : 0));
    }

    void aTreeItemWhoseMaskIsGoneIsIgnored()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        QVERIFY(p.seed({twoComponentMask()}));
        const int steps = int(p.history().size());
        QTreeWidgetItem *item = p.tree()->topLevelItem(0);
        // There is one mask, so index 3 points at nothing. Both a rename and a switch through such
        // an item must leave the history and the existing mask as they were.
        item->setData(0, Qt::UserRole, 3);
        item->setText(0, QStringLiteral("Renamed"));
        item->setCheckState(0, Qt::Unchecked);
        QCoreApplication::processEvents();
        QCOMPARE(p.history().size(), steps);
        QCOMPARE(p.masks().at(0).name, QStringLiteral("Mask 1"));
        QVERIFY(p.masks().at(0).enabled);
    }

    void aMaskOf50ComponentsInTheTree()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        Mask mask = linearMask(QStringLiteral("Many"));
        // Replaces the linear component with fifty copies of one radial, so the last valid index
        // is 49.
        mask.components = QList<MaskComponent>(50, radialComponent({0.5, 0.5}, 0.1, 0.1));
        QVERIFY(p.seed({mask}));
        QCOMPARE(p.tree()->topLevelItem(0)->childCount(), 50);
        p.tool->setSelection(0, 49);
        // This is the opposite way to picking in the tree: a selection made in the tool moves the
        // tree's current item.
        QCOMPARE(p.tree()->currentItem(), p.tree()->topLevelItem(0)->child(49));
    }

    // Slider steps -----------------------------------------------------------------

    void sliderSteps_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("component");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("amount") << "slider.mask.amount" << -1 << 40.0 << "Mask Amount";
        QTest::newRow("exposure") << "slider.mask.exposure" << -1 << 1.0 << "Mask Exposure";
        // Density is stored in the brush component, so changing it is an edit of the mask with a
        // history step. Size, feather and flow only set the tool for coming strokes and have an
        // empty label here, meaning no step.
        QTest::newRow("density") << "develop.brushDensity" << 2 << 40.0 << "Brush Density";
        QTest::newRow("radial feather") << "develop.radialFeather" << 1 << 80.0 << "Radial Gradient Feather";
        QTest::newRow("size: no step") << "develop.brushSize" << 2 << 60.0 << "";
        QTest::newRow("feather: no step") << "develop.brushFeather" << 2 << 80.0 << "";
        QTest::newRow("flow: no step") << "develop.brushFlow" << 2 << 40.0 << "";
    }
    void sliderSteps()
    {
        QFETCH(QString, row);
        QFETCH(int, component);
        QFETCH(double, value);
        QFETCH(QString, label);
        PanelFixture p;
        QVERIFY(p.openPanel());
        Mask mask = twoComponentMask();
        mask.components.append(brushComponent({0.2, 0.2}));
        QVERIFY(p.seed({mask}));
        // The row under test has to be visible: the brush rows need the brush at index 2, the
        // radial feather the component at index 1. With -1 the mask as a whole is selected.
        p.tool->setSelection(0, component);
        SliderRow *slider = p.row(row);
        QVERIFY(slider->isVisibleTo(p.panel));
        const int steps = int(p.history().size());
        dragRow(slider, value);
        // Releasing the handle must close the edit that the drag opened, for the rows without a
        // step as well.
        QVERIFY(!p.f.session->hasOpenEdit());
        // A drag moves by whole pixels, so it misses the value by a little. The rows with large
        // values may be off by 2, the exposure of 1.0 only by 0.2.
        QVERIFY(std::abs(slider->value() - value) <= (value > 4 ? 2.0 : 0.2));
        if (label.isEmpty()) {
            QCOMPARE(p.history().size(), steps);
            return;
        }
        QCOMPARE(p.history().size(), steps + 1);
        QCOMPARE(p.lastStep(), label);
        const Mask &stored = p.masks().at(0);
        double storedValue = 0.0;
        if (row == QLatin1String("slider.mask.amount"))
            storedValue = stored.amount;
        else if (row == QLatin1String("slider.mask.exposure"))
            storedValue = stored.adjust.exposure;
        else if (row == QLatin1String("develop.brushDensity"))
            storedValue = stored.components.at(2).density;
        else
            storedValue = stored.components.at(1).feather;
        // Compares with what the slider shows after the drag and not with the value asked for,
        // which was only reached approximately. The stored number must be exactly the shown one.
        QCOMPARE(storedValue, slider->value());
    }

    void sliderEditsWithoutSelectionChangeNothing()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        QVERIFY(p.seed({twoComponentMask()}));
        p.tool->setSelection(-1, -1);
        const DevelopSettings before = p.settings();
        SliderRow *amount = p.row(QStringLiteral("slider.mask.amount"));
        // The row is disabled without a selection and would ignore the mouse. Sending its signals
        // directly reaches the code behind it, which must cope with having no mask to edit.
        Q_EMIT amount->editingStarted();
        Q_EMIT amount->valueChanged(20);
        Q_EMIT amount->editingFinished();
        QVERIFY(p.settings().masks == before.masks);
        QVERIFY(!p.f.session->hasOpenEdit());
    }

    // Sync ---------------------------------------------------------------------------

    void selectingABrushComponentCopiesItsOptions()
    {
        PanelFixture p;
        QVERIFY(p.openPanel());
        Mask mask = twoComponentMask();
        MaskComponent brush = brushComponent({0.2, 0.2});
        brush.density = 35;
        brush.autoMask = true;
        mask.components.append(brush);
        mask.adjust.exposure = 0.75;
        QVERIFY(p.seed({mask}));
        // Counted after the mask is in place. Nothing below is an edit by the user, so the number
        // has to be the same at the end.
        const int steps = int(p.history().size());
        p.tool->setSelection(0, 2);
        QCOMPARE(p.row(QStringLiteral("develop.brushDensity"))->value(), 35.0);
        QVERIFY(p.child<QCheckBox>(QStringLiteral("develop.brushAutoMask"))->isChecked());
        // Density and auto mask go from the component into the tool's own options as well, not
        // only into the controls.
        QCOMPARE(p.tool->brushDensity(), 35.0);
        QVERIFY(p.tool->autoMask());
        QVERIFY(p.child(QStringLiteral("develop.brushSize"))->isVisibleTo(p.panel));
        QVERIFY(!p.child(QStringLiteral("develop.radialFeather"))->isVisibleTo(p.panel));
        QCOMPARE(p.row(QStringLiteral("slider.mask.exposure"))->value(), 0.75);
        // Moving to the radial component swaps the visible options: the brush rows go and the
        // radial feather comes.
        p.tool->setSelection(0, 1);
        QVERIFY(!p.child(QStringLiteral("develop.brushSize"))->isVisibleTo(p.panel));
        QVERIFY(p.child(QStringLiteral("develop.radialFeather"))->isVisibleTo(p.panel));
        // Outside changes of the settings are followed without a step.
        DevelopSettings changed = p.settings();
        changed.masks[0].amount = 30;
        // The settings change behind the panel's back. It must take over the 30 without sending it
        // back as an edit of its own.
        p.f.session->applySettings(changed);
        QCOMPARE(p.row(QStringLiteral("slider.mask.amount"))->value(), 30.0);
        p.tool->setSelection(-1, -1);
        // With nothing selected the rows fall back to neutral values, 100 for the amount and 0 for
        // the exposure, and don't keep those of the last mask.
        QCOMPARE(p.row(QStringLiteral("slider.mask.amount"))->value(), 100.0);
        QCOMPARE(p.row(QStringLiteral("slider.mask.exposure"))->value(), 0.0);
        QCOMPARE(p.history().size(), steps);
        QVERIFY(!p.f.session->hasOpenEdit());
    }

    void theColourSwatch_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("swatchSaturation");
        // A hue without saturation colours nothing, so the swatch gets an invalid colour. From 100
        // up the swatch is fully saturated: 150 is shown as 1.0, while 50 gives 0.5.
        QTest::newRow("hue 30 without saturation: none") << 30.0 << 0.0 << false << 0.0;
        QTest::newRow("saturation 150: full") << 30.0 << 150.0 << true << 1.0;
        QTest::newRow("saturation 50") << 200.0 << 50.0 << true << 0.5;
    }
    void theColourSwatch()
    {
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(bool, valid);
        QFETCH(double, swatchSaturation);
        PanelFixture p;
        QVERIFY(p.openPanel());
        Mask mask = linearMask(QStringLiteral("A"));
        mask.adjust.colorHue = hue;
        mask.adjust.colorSaturation = saturation;
        QVERIFY(p.seed({mask}));
        p.tool->setSelection(0, -1);
        const QColor colour = p.child<pk::ui::ColorSwatch>(QStringLiteral("develop.maskColor"))->color();
        QCOMPARE(colour.isValid(), valid);
        // An invalid colour has no hue or saturation to compare. For the others small tolerances
        // allow for rounding in the colour, and QColor's hue from 0 to 1 is turned into degrees
        // first.
        if (valid) {
            QVERIFY(std::abs(colour.hsvSaturationF() - swatchSaturation) < 0.01);
            QVERIFY(std::abs(colour.hsvHueF() * 360.0 - hue) < 1.0);
        }
    }
};

PK_TEST_CLASS(TstMaskPanel)
#include "tst_maskpanel.moc"
