// The mask tool's selection, names, one-step edits with their history
// labels, commands, keys, hints and caps.
#include "tst_maskfixture.h"

#include <QKeyEvent>

using namespace pk::test;

namespace {

// The operations of the label table; each runs after its own seed.
void runOperation(MaskFixture &m, const QString &op)
{
    MaskTool &tool = *m.tool;
    // Both points sit at x 0.8, right of the radial seeds (centre 0.6, radius 0.1, so an edge at
    // 0.7) and far from the brush dab at 0.1, 0.9. A drag between them draws something new instead
    // of grabbing a seeded shape.
    const QPoint empty = m.at({0.8, 0.3});
    const QPoint emptyEnd = m.at({0.8, 0.6});
    if (op == QLatin1String("deleteComponent")) {
        // The caller has selected mask 0 as a whole. Without this narrower selection
        // deleteSelected() would remove the mask and record the other label. Index 1 needs the
        // seed with two components.
        tool.setSelection(0, 1);
        tool.deleteSelected();
    } else if (op == QLatin1String("deleteMask")) {
        tool.deleteSelected();
    } else if (op == QLatin1String("duplicate")) {
        tool.duplicateSelected();
    } else if (op == QLatin1String("invert")) {
        tool.invertSelected();
    } else if (op == QLatin1String("rename")) {
        tool.renameMask(0, QStringLiteral("Sky"));
    } else if (op == QLatin1String("enable")) {
        tool.setMaskEnabled(0, true);
    } else if (op == QLatin1String("disable")) {
        tool.setMaskEnabled(0, false);
    } else if (op == QLatin1String("reset")) {
        tool.resetAdjustments();
    } else if (op == QLatin1String("autoOn")) {
        tool.setAutoMask(true);
    } else if (op == QLatin1String("autoOff")) {
        tool.setAutoMask(false);
    } else if (op == QLatin1String("newLinear")) {
        // The arguments are the shape (1 linear, 2 radial, 3 brush), whether a new mask is
        // started, and how the component combines with the mask. The call only arms the tool; the
        // drag that follows makes the edit.
        tool.startNewShape(1, true, 0);
        m.drag(empty, emptyEnd);
    } else if (op == QLatin1String("addLinear")) {
        tool.startNewShape(1, false, 1);
        m.drag(empty, emptyEnd);
    } else if (op == QLatin1String("newRadial")) {
        tool.startNewShape(2, true, 0);
        m.drag(empty, emptyEnd);
    } else if (op == QLatin1String("addRadial")) {
        tool.startNewShape(2, false, 2);
        m.drag(empty, emptyEnd);
    } else if (op == QLatin1String("newBrush")) {
        tool.startNewShape(3, true, 0);
        m.drag(empty, emptyEnd);
    } else if (op == QLatin1String("addBrush") || op == QLatin1String("stroke")) {
        // Both operations make the same calls, and the seed decides the label: on a gradient mask
        // the drag adds a brush component, on a mask that already has a brush it adds a stroke to
        // it.
        tool.startNewShape(3, false, 0);
        m.drag(empty, emptyEnd);
    } else if (op == QLatin1String("erase")) {
        tool.startNewShape(3, false, 0);
        m.drag(empty, emptyEnd, Qt::AltModifier);
    } else if (op == QLatin1String("move")) {
        // No shape is started here, so the drawing mode is 0 and the drag acts on the selected
        // mask. The press lands between the two ends of the line and shifts the mask by 0.1, 0.05.
        m.drag(m.at({0.3, 0.45}), m.at({0.4, 0.5}));
    } else if (op == QLatin1String("editLinear")) {
        // The same seed as for the move, but pressed at the line's end, so that one end is dragged
        // and the label names the gradient instead of the mask.
        m.drag(m.at({0.3, 0.3}), m.at({0.2, 0.2}));
    } else if (op == QLatin1String("editRadial")) {
        // The press is on the ellipse's right edge: centre 0.6 plus radius 0.1 gives 0.7. Dragging
        // it to 0.75 resizes the shape.
        m.drag(m.at({0.7, 0.5}), m.at({0.75, 0.5}));
    } else {
        // QFAIL returns from this helper only, so the calling test still runs on to its own checks
        // after an unknown name.
        QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
    }
}

// Builds a press event for tests that call keyPress() directly and need its return value. Callers
// keep the event in a named variable because keyPress() takes its address.
QKeyEvent keyOf(int key, Qt::KeyboardModifiers modifiers = {})
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers);
}

} // namespace

// Tests of MaskTool, each on a fixture of its own, so no selection, option or history carries over
// between tests or data rows. A slot ending in _data fills the rows for the slot of the same name.
// MaskFixture gives an open photo with a tool that receives mouse and keys; the tests that use
// ToolsFixture build the tool themselves.
class TstMaskTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesAndDefaults()
    {
        ToolsFixture f;
        // No photo is opened, so these are the values of a freshly built tool. The tool is
        // declared after the fixture and is therefore destroyed before the session it points to.
        MaskTool tool(f.session.get());
        QCOMPARE(tool.id(), QStringLiteral("mask"));
        QCOMPARE(tool.title(), QStringLiteral("Masks"));
        QCOMPARE(tool.selectedMask(), -1);
        QCOMPARE(tool.selectedComponent(), -1);
        QCOMPARE(tool.drawingMode(), 0);
        // True even though the drawing mode is 0, so this flag alone does not tell that a shape is
        // being drawn.
        QVERIFY(tool.startsNewMask());
        QCOMPARE(tool.brushSize(), 10.0);
        QCOMPARE(tool.brushFeather(), 50.0);
        QCOMPARE(tool.brushFlow(), 100.0);
        QCOMPARE(tool.brushDensity(), 100.0);
        QVERIFY(!tool.autoMask());
        QVERIFY(tool.isOverlayVisible());
        // A point outside the 0 to 1 range of image positions stands for no hover.
        QCOMPARE(tool.hoverPoint(), QPointF(-1, -1));
        QCOMPARE(tool.currentComponent(), nullptr);
    }

    // Every operation is one undo step and one history step with its label.
    void everyOperationIsOneLabelledStep_data()
    {
        // The columns are the masks put in first, the index of the mask to select (-1 where there
        // are none), the name passed to runOperation() and the history label expected afterwards.
        QTest::addColumn<QList<Mask>>("seed");
        QTest::addColumn<int>("select");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("label");
        const Mask linear = linearMask(QStringLiteral("Mask 1"));
        Mask twoComponents = linear;
        twoComponents.components.append(radialComponent({0.6, 0.5}, 0.1, 0.1));
        // The test demands that the settings differ after the operation, so each seed must leave
        // something to change: enabling starts from a disabled mask, disabling from an enabled
        // one.
        Mask disabled = linear;
        disabled.enabled = false;
        // Exposure and amount are both moved off their defaults to give the reset something to do.
        // The row checks that the settings change, not which of the two fields is put back.
        Mask adjusted = linear;
        adjusted.adjust.exposure = 1.0;
        adjusted.amount = 40.0;
        const Mask brush = maskOf(QStringLiteral("Mask 1"), {brushComponent({0.1, 0.9})});
        // Auto Mask records a step on a brush component but merely stores the option on a
        // gradient, so both of its rows need a brush seed, one with the flag off and one with it
        // on.
        Mask autoBrush = brush;
        autoBrush.components[0].autoMask = true;
        const Mask radial = maskOf(QStringLiteral("Mask 1"), {radialComponent({0.6, 0.5}, 0.1, 0.15)});
        const QList<Mask> none;
        QTest::newRow("delete component") << QList<Mask>{twoComponents} << 0 << "deleteComponent" << "Delete Mask Component";
        QTest::newRow("delete mask") << QList<Mask>{linear} << 0 << "deleteMask" << "Delete Mask";
        QTest::newRow("duplicate") << QList<Mask>{linear} << 0 << "duplicate" << "Duplicate Mask";
        QTest::newRow("invert") << QList<Mask>{linear} << 0 << "invert" << "Invert Mask";
        QTest::newRow("rename") << QList<Mask>{linear} << 0 << "rename" << "Rename Mask";
        QTest::newRow("enable") << QList<Mask>{disabled} << 0 << "enable" << "Enable Mask";
        QTest::newRow("disable") << QList<Mask>{linear} << 0 << "disable" << "Disable Mask";
        QTest::newRow("reset") << QList<Mask>{adjusted} << 0 << "reset" << "Reset Mask Adjustments";
        QTest::newRow("auto mask on") << QList<Mask>{brush} << 0 << "autoOn" << "Auto Mask On";
        QTest::newRow("auto mask off") << QList<Mask>{autoBrush} << 0 << "autoOff" << "Auto Mask Off";
        // The rows for new masks start from an empty list, where -1 is the only selection that can
        // hold.
        QTest::newRow("new linear") << none << -1 << "newLinear" << "Add Linear Gradient Mask";
        QTest::newRow("linear to mask") << QList<Mask>{linear} << 0 << "addLinear" << "Add Linear Gradient to Mask";
        QTest::newRow("new radial") << none << -1 << "newRadial" << "Add Radial Gradient Mask";
        QTest::newRow("radial to mask") << QList<Mask>{linear} << 0 << "addRadial" << "Add Radial Gradient to Mask";
        QTest::newRow("new brush") << none << -1 << "newBrush" << "Add Brush Mask";
        // This row and the stroke row run the same drag; the linear seed here and the brush seed
        // there make the labels differ.
        QTest::newRow("brush to mask") << QList<Mask>{linear} << 0 << "addBrush" << "Add Brush to Mask";
        QTest::newRow("stroke") << QList<Mask>{brush} << 0 << "stroke" << "Brush Stroke";
        QTest::newRow("erase") << QList<Mask>{brush} << 0 << "erase" << "Erase Brush Stroke";
        QTest::newRow("move") << QList<Mask>{linear} << 0 << "move" << "Move Mask";
        QTest::newRow("edit linear") << QList<Mask>{linear} << 0 << "editLinear" << "Edit Linear Gradient";
        QTest::newRow("edit radial") << QList<Mask>{radial} << 0 << "editRadial" << "Edit Radial Gradient";
    }
    // Seeds, selects, takes a baseline, runs the operation and compares. The order matters: the
    // baseline comes after seeding and selecting, so whatever those record is not counted as part
    // of the operation.
    void everyOperationIsOneLabelledStep()
    {
        QFETCH(QList<Mask>, seed);
        QFETCH(int, select);
        QFETCH(QString, op);
        QFETCH(QString, label);
        MaskFixture m;
        QVERIFY(m.open());
        if (!seed.isEmpty())
            QVERIFY(m.seed(seed));
        m.tool->setSelection(select, -1);
        // setSelection() corrects indexes that do not exist. This check stops a row early if its
        // seed and its selection do not fit together.
        QCOMPARE(m.tool->selectedMask(), select);
        const DevelopSettings before = m.settings();
        const int steps = int(m.history().size());
        const int undoCount = m.undo()->count();
        runOperation(m, op);
        // A drag has to close its edit on release. One left open would mean the step is not
        // finished when the history is counted.
        QVERIFY(!m.f.session->hasOpenEdit());
        QCOMPARE(m.history().size(), steps + 1);
        QCOMPARE(m.lastStep(), label);
        QCOMPARE(m.undo()->count(), undoCount + 1);
        // Guards against an operation that records a labelled step without changing anything.
        QVERIFY(!(m.settings() == before));
        // The step undoes as one.
        QVERIFY(m.undo()->undo());
        // The check retries because the restored settings need not be there when undo() returns.
        // It compares the masks, not the whole settings.
        QTRY_VERIFY(m.settings().masks == before.masks);
    }

    // Selection ---------------------------------------------------------------

    void activationSelectsTheFirstMask_data()
    {
        QTest::addColumn<int>("masks");
        QTest::addColumn<int>("selected");
        QTest::newRow("no masks: nothing") << 0 << -1;
        QTest::newRow("masks: the first") << 2 << 0;
    }
    // Uses the plain fixture so that the masks are in the session before the tool exists.
    // Activation is then the only thing that can have made the selection.
    void activationSelectsTheFirstMask()
    {
        QFETCH(int, masks);
        QFETCH(int, selected);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QList<Mask> list;
        for (int i = 0; i < masks; ++i)
            list << linearMask(QString::number(i));
        if (!list.isEmpty())
            QVERIFY(f.session->applyEdit([list](DevelopSettings &s) { s.masks = list; }, QStringLiteral("Seed")));
        MaskTool tool(f.session.get());
        QSignalSpy changed(&tool, &MaskTool::selectionChanged);
        tool.activate(f.after());
        QCOMPARE(tool.selectedMask(), selected);
        QCOMPARE(tool.selectedComponent(), -1);
        // Activation sets the selection without a signal, so a listener has to read the selection
        // itself when the tool becomes active.
        QCOMPARE(changed.count(), 0);
        // A widget can hold the keyboard focus only in an active window. Where the test window is
        // not active, as on some platforms, the focus is not demanded.
        QVERIFY(f.after()->hasFocus() || !f.after()->isActiveWindow());
    }

    void deletingMasksMovesTheSelection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("selectedName");
        // The selection keeps its index, limited to the new last one. Deleting index 2 of 3 gives
        // the smaller of 2 and 1, so 1; deleting index 0 stays at 0, where B has moved up;
        // deleting the only mask leaves 0 masks and gives -1.
        QTest::newRow("the last of three: the new last") << 3 << 2 << 1 << "B";
        QTest::newRow("the first of three: index 0") << 3 << 0 << 0 << "B";
        QTest::newRow("the only mask: nothing") << 1 << 0 << -1 << "";
    }
    void deletingMasksMovesTheSelection()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, selected);
        QFETCH(QString, selectedName);
        MaskFixture m;
        QVERIFY(m.open());
        const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QList<Mask> list;
        for (int i = 0; i < count; ++i)
            list << linearMask(names.at(i));
        QVERIFY(m.seed(list));
        m.tool->setSelection(index, -1);
        QSignalSpy changed(m.tool.get(), &MaskTool::selectionChanged);
        QKeyEvent del = keyOf(Qt::Key_Delete);
        // True means the tool has used the key. Calling keyPress() directly makes that result
        // visible, which a simulated click on the view would not.
        QVERIFY(m.tool->keyPress(&del, *m.f.after()));
        QCOMPARE(m.masks().size(), count - 1);
        QCOMPARE(m.tool->selectedMask(), selected);
        QCOMPARE(m.tool->selectedComponent(), -1);
        // One signal is expected in every row, also when the index stays 0, because a different
        // mask now sits at that index.
        QCOMPARE(changed.count(), 1);
        // With nothing selected the index is -1 and must not be used to read the list.
        if (selected >= 0)
            QCOMPARE(m.masks().at(selected).name, selectedName);
        QCOMPARE(m.lastStep(), QStringLiteral("Delete Mask"));
    }

    void deletingComponents_data()
    {
        QTest::addColumn<int>("components");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("masksLeft");
        // A mask does not outlive its last component: deleting the only one removes the mask and
        // takes the mask's label. With two, the mask stays and the selection falls back from the
        // component to the whole mask.
        QTest::newRow("one of two: the mask stays selected as a whole") << 2 << "Delete Mask Component" << 1;
        QTest::newRow("the only one: the mask goes") << 1 << "Delete Mask" << 0;
    }
    void deletingComponents()
    {
        QFETCH(int, components);
        QFETCH(QString, label);
        QFETCH(int, masksLeft);
        MaskFixture m;
        QVERIFY(m.open());
        Mask mask = linearMask(QStringLiteral("A"));
        if (components == 2)
            mask.components.append(radialComponent({0.6, 0.5}, 0.1, 0.1));
        QVERIFY(m.seed({mask}));
        // Selects the last component: index 1 of two, or index 0 when there is just one.
        m.tool->setSelection(0, components - 1);
        QCOMPARE(m.tool->selectedComponent(), components - 1);
        QKeyEvent backspace = keyOf(Qt::Key_Backspace);
        QVERIFY(m.tool->keyPress(&backspace, *m.f.after()));
        QCOMPARE(m.lastStep(), label);
        QCOMPARE(m.masks().size(), masksLeft);
        QCOMPARE(m.tool->selectedMask(), masksLeft ? 0 : -1);
        QCOMPARE(m.tool->selectedComponent(), -1);
        if (masksLeft)
            QCOMPARE(m.masks().at(0).components.size(), 1);
    }

    void undoKeepsTheSelectionValid_data()
    {
        QTest::addColumn<bool>("maskGoes");
        QTest::newRow("the selected mask goes: nothing selected") << true;
        QTest::newRow("the selected component goes: the mask as a whole") << false;
    }
    // The second seed adds a mask or a component, which is then selected. Undoing that seed takes
    // away exactly what the selection points at, and the tool has to correct itself.
    void undoKeepsTheSelectionValid()
    {
        QFETCH(bool, maskGoes);
        MaskFixture m;
        QVERIFY(m.open());
        Mask a = linearMask(QStringLiteral("A"));
        QVERIFY(m.seed({a}));
        if (maskGoes) {
            QVERIFY(m.seed({a, linearMask(QStringLiteral("B"))}));
            m.tool->setSelection(1, 0);
        } else {
            Mask two = a;
            two.components.append(radialComponent({0.6, 0.5}, 0.1, 0.1));
            QVERIFY(m.seed({two}));
            m.tool->setSelection(0, 1);
        }
        // The spy is made after both seeds, so the signal it waits for can only come from the
        // undo.
        QSignalSpy settings(m.f.session.get(), &pk::ui::DevelopSession::settingsChanged);
        QVERIFY(m.undo()->undo());
        QTRY_VERIFY(settings.count() > 0);
        // If the mask is gone both indexes drop to -1. If only its component is gone, mask 0 stays
        // selected as a whole.
        QCOMPARE(m.tool->selectedMask(), maskGoes ? -1 : 0);
        QCOMPARE(m.tool->selectedComponent(), -1);
        // An edit aimed at the vanished mask changes nothing and records nothing.
        const int steps = int(m.history().size());
        // Both rows are back to one mask here, so index 1 is out of range in either case.
        m.tool->renameMask(1, QStringLiteral("Gone"));
        m.tool->setMaskEnabled(1, false);
        QCOMPARE(m.history().size(), steps);
    }

    void setSelectionNormalisesAndSignalsOnce()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A")), linearMask(QStringLiteral("B"))}));
        QSignalSpy changed(m.tool.get(), &MaskTool::selectionChanged);
        // Component 5 does not exist, so it becomes -1 while the valid mask index is kept.
        m.tool->setSelection(1, 5);
        QCOMPARE(m.tool->selectedMask(), 1);
        QCOMPARE(m.tool->selectedComponent(), -1);
        QCOMPARE(changed.count(), 1);
        // This is what the previous call was corrected to. Signals follow the corrected selection,
        // not the arguments, so none is sent.
        m.tool->setSelection(1, -1);
        QCOMPARE(changed.count(), 1);
        // A missing mask clears both indexes, even though the component given is 0.
        m.tool->setSelection(7, 0);
        QCOMPARE(m.tool->selectedMask(), -1);
        QCOMPARE(m.tool->selectedComponent(), -1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m.tool->currentComponent(), nullptr);
        m.tool->setSelection(0, -1);
        // A whole-mask selection still yields a current component; here it is the mask's single
        // gradient.
        QVERIFY(m.tool->currentComponent());
        QCOMPARE(m.tool->currentComponent()->shape, MaskShape::Linear);
    }

    // Names ---------------------------------------------------------------------

    void newMasksAreNamedByTheirCount()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("Mask 1")), linearMask(QStringLiteral("Mask 2")),
                        linearMask(QStringLiteral("Mask 3"))}));
        // With three masks present the new one is named from the count plus one, so Mask 4.
        m.tool->startNewShape(1, true, 0);
        m.drag(m.at({0.8, 0.2}), m.at({0.8, 0.6}));
        QCOMPARE(m.masks().size(), 4);
        QCOMPARE(m.masks().at(3).name, QStringLiteral("Mask 4"));
        // The id is a UUID without braces, new for every mask.
        const QString id = m.masks().at(3).id;
        QVERIFY(!QUuid::fromString(id).isNull());
        // QUuid::fromString() accepts an id with or without braces, so the check above does not
        // cover this.
        QVERIFY(!id.startsWith(QLatin1Char('{')));
        QCOMPARE(m.masks().at(3).amount, 100.0);
        QVERIFY(m.masks().at(3).enabled);
        QVERIFY(m.masks().at(3).adjust == pk::develop::MaskAdjust());

        QVERIFY(m.seed({linearMask(QStringLiteral("Mask 1")), linearMask(QStringLiteral("Mask 2")),
                        linearMask(QStringLiteral("Mask 3"))}));
        m.tool->setSelection(1, -1);
        // Removing Mask 2 leaves Mask 1 and Mask 3. The next name again comes from the count, 2
        // plus 1, so a second Mask 3 appears. Names can repeat; code that must tell masks apart
        // needs the id.
        m.tool->deleteSelected();
        m.tool->startNewShape(2, true, 0);
        m.drag(m.at({0.8, 0.2}), m.at({0.9, 0.3}));
        QCOMPARE(m.masks().size(), 3);
        QCOMPARE(m.masks().at(1).name, QStringLiteral("Mask 3"));
        QCOMPARE(m.masks().at(2).name, QStringLiteral("Mask 3"));
    }

    void duplicatingSky()
    {
        MaskFixture m;
        QVERIFY(m.open());
        Mask sky = linearMask(QStringLiteral("Sky"));
        sky.adjust.exposure = -0.5;
        QVERIFY(m.seed({sky, linearMask(QStringLiteral("Ground"))}));
        m.tool->setSelection(0, -1);
        m.tool->duplicateSelected();
        QCOMPARE(m.masks().size(), 3);
        // The copy goes directly behind its original, which moves Ground from index 1 to 2, and
        // the copy becomes the selection.
        QCOMPARE(m.masks().at(1).name, QStringLiteral("Sky Copy"));
        // The copy takes over the adjustments but must get an id of its own, or the two masks
        // could not be told apart.
        QVERIFY(m.masks().at(1).id != sky.id);
        QVERIFY(!QUuid::fromString(m.masks().at(1).id).isNull());
        QCOMPARE(m.masks().at(1).adjust.exposure, -0.5);
        QCOMPARE(m.masks().at(2).name, QStringLiteral("Ground"));
        QCOMPARE(m.tool->selectedMask(), 1);
    }

    void invertingAWholeMaskSwapsEachComponent()
    {
        MaskFixture m;
        QVERIFY(m.open());
        Mask mask = linearMask(QStringLiteral("A"));
        MaskComponent radial = radialComponent({0.6, 0.5}, 0.1, 0.1);
        radial.invert = true;
        mask.components.append(radial);
        QVERIFY(m.seed({mask}));
        m.tool->setSelection(0, -1);
        // Each flag is flipped on its own instead of all being set to one value: off and on become
        // on and off.
        m.tool->invertSelected();
        QVERIFY(m.masks().at(0).components.at(0).invert);
        QVERIFY(!m.masks().at(0).components.at(1).invert);
        // With a component selected only that one turns.
        m.tool->setSelection(0, 1);
        // Starting from on and off, turning component 1 alone leaves both on. A flip of the whole
        // mask would have given off and on.
        m.tool->invertSelected();
        QVERIFY(m.masks().at(0).components.at(0).invert);
        QVERIFY(m.masks().at(0).components.at(1).invert);
        QCOMPARE(m.tool->selectedComponent(), 1);
    }

    void renamesAreTrimmedAndBlankOnesIgnored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        // Tells whether the rename is recorded. Spaces alone are trimmed to nothing and count as
        // blank, so the old name stays and no step is added.
        QTest::addColumn<bool>("step");
        QTest::newRow("spaces around") << " Sky " << "Sky" << true;
        QTest::newRow("blank") << "   " << "A" << false;
        QTest::newRow("empty") << "" << "A" << false;
    }
    void renamesAreTrimmedAndBlankOnesIgnored()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(bool, step);
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A"))}));
        const int steps = int(m.history().size());
        m.tool->renameMask(0, name);
        QCOMPARE(m.masks().at(0).name, stored);
        QCOMPARE(m.history().size(), steps + (step ? 1 : 0));
    }

    void operationsWithoutSelectionDoNothing()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A"))}));
        // Clears the selection first, so the calls below find nothing to act on. The last two take
        // an index instead and get one past the end and one before the start.
        m.tool->setSelection(-1, -1);
        const int steps = int(m.history().size());
        const int undoCount = m.undo()->count();
        m.tool->deleteSelected();
        m.tool->duplicateSelected();
        m.tool->invertSelected();
        m.tool->resetAdjustments();
        m.tool->setAutoMask(true);
        m.tool->renameMask(3, QStringLiteral("X"));
        m.tool->setMaskEnabled(-1, false);
        // The option is changed although no step was recorded: it belongs to the tool as well as
        // to a brush component.
        QVERIFY(m.tool->autoMask());
        QCOMPARE(m.history().size(), steps);
        QCOMPARE(m.undo()->count(), undoCount);
        QCOMPARE(m.masks().size(), 1);
        // Auto mask on a gradient only stores the option.
        m.tool->setSelection(0, -1);
        m.tool->setAutoMask(false);
        QVERIFY(!m.tool->autoMask());
        QCOMPARE(m.history().size(), steps);
    }

    // Commands, keys and hints ----------------------------------------------------

    void sizeAndFeatherSteps_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("result");
        // The size rows fit a step of a tenth of the size, rounded to a whole number: 10 gives 1,
        // 14 gives 1.4 and so 1, 55 gives 5.5 and so 6. At 1 and 100 the limits hold the value.
        QTest::newRow("size 10 down") << "sizeDown" << 10.0 << 9.0;
        QTest::newRow("size 10 up") << "sizeUp" << 10.0 << 11.0;
        QTest::newRow("size 1 down stays") << "sizeDown" << 1.0 << 1.0;
        QTest::newRow("size 100 up stays") << "sizeUp" << 100.0 << 100.0;
        QTest::newRow("size 55 up by 6") << "sizeUp" << 55.0 << 61.0;
        QTest::newRow("size 55 down by 6") << "sizeDown" << 55.0 << 49.0;
        QTest::newRow("size 14 up by 1") << "sizeUp" << 14.0 << 15.0;
        // Feather moves by a fixed 5 and is then limited: 3 less 5 would be -2 and becomes 0, 98
        // plus 5 would be 103 and becomes 100.
        QTest::newRow("feather 3 down") << "featherDown" << 3.0 << 0.0;
        QTest::newRow("feather 98 up") << "featherUp" << 98.0 << 100.0;
        QTest::newRow("feather 50 up") << "featherUp" << 50.0 << 55.0;
    }
    void sizeAndFeatherSteps()
    {
        QFETCH(QString, command);
        QFETCH(double, start);
        QFETCH(double, result);
        ToolsFixture f;
        MaskTool tool(f.session.get());
        const bool size = command.startsWith(QLatin1String("size"));
        if (size)
            tool.setBrushSize(start);
        else
            tool.setBrushFeather(start);
        // A command counts as handled even when the value is already at its limit and does not
        // move.
        QVERIFY(tool.command(command));
        QCOMPARE(size ? tool.brushSize() : tool.brushFeather(), result);
        // False tells the caller that the tool does not know the command.
        QVERIFY(!tool.command(QStringLiteral("swap")));
        QVERIFY(!tool.command(QStringLiteral("visualize")));
    }

    void brushOptionsAreClamped()
    {
        ToolsFixture f;
        MaskTool tool(f.session.get());
        // Values out of range are moved to the nearest limit, not refused. Size and flow stop at
        // 1, while feather may go down to 0.
        tool.setBrushSize(0.2);
        QCOMPARE(tool.brushSize(), 1.0);
        tool.setBrushSize(400);
        QCOMPARE(tool.brushSize(), 100.0);
        tool.setBrushFeather(-3);
        QCOMPARE(tool.brushFeather(), 0.0);
        tool.setBrushFlow(0);
        QCOMPARE(tool.brushFlow(), 1.0);
        tool.setBrushFlow(101);
        QCOMPARE(tool.brushFlow(), 100.0);
    }

    void bracketKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("feather");
        QTest::newRow("]") << int(Qt::Key_BracketRight) << false << 11.0 << 50.0;
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << false << 9.0 << 50.0;
        QTest::newRow("Shift+]") << int(Qt::Key_BracketRight) << true << 10.0 << 55.0;
        QTest::newRow("Shift+[") << int(Qt::Key_BracketLeft) << true << 10.0 << 45.0;
        // Many keyboard layouts report Shift with a bracket key as a brace. Both key codes are
        // therefore accepted, and the Shift modifier alone decides between size and feather, so a
        // brace without Shift changes the size.
        QTest::newRow("} alone") << int(Qt::Key_BraceRight) << false << 11.0 << 50.0;
        QTest::newRow("Shift+}") << int(Qt::Key_BraceRight) << true << 10.0 << 55.0;
        QTest::newRow("Shift+{") << int(Qt::Key_BraceLeft) << true << 10.0 << 45.0;
        QTest::newRow("{ alone") << int(Qt::Key_BraceLeft) << false << 9.0 << 50.0;
    }
    void bracketKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(double, size);
        QFETCH(double, feather);
        MaskFixture m;
        QVERIFY(m.open());
        // The click goes to the view, so this also covers the way from the widget to the tool. The
        // tool starts at size 10 and feather 50, and each row moves one of them while the other
        // must stay.
        QTest::keyClick(m.f.after(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(m.tool->brushSize(), size);
        QCOMPARE(m.tool->brushFeather(), feather);
    }

    void overlayKeyAndCommand()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QSignalSpy overlay(m.tool.get(), &MaskTool::overlayChanged);
        QTest::keyClick(m.f.after(), Qt::Key_O);
        QVERIFY(!m.tool->isOverlayVisible());
        QCOMPARE(overlay.count(), 1);
        QVERIFY(m.tool->command(QStringLiteral("overlay")));
        QVERIFY(m.tool->isOverlayVisible());
        QCOMPARE(overlay.count(), 2);
        // The overlay is already visible, so setting it again sends no signal. The key and the
        // command toggle and signal each time.
        m.tool->setOverlayVisible(true);
        QCOMPARE(overlay.count(), 2);
        // Other keys are left to the view.
        QKeyEvent other = keyOf(Qt::Key_X);
        QVERIFY(!m.tool->keyPress(&other, *m.f.after()));
    }

    void hints_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("hint");
        // The escapes are a middle dot and, below, a degree sign. The two spaces before each dot
        // are part of the compared text.
        QTest::newRow("none") << 0 << QStringLiteral("Select a mask or create one  \u00b7  O overlay");
        QTest::newRow("linear") << 1 << QStringLiteral("Drag from full effect to none  \u00b7  Shift snaps to 45\u00b0");
        QTest::newRow("radial") << 2 << QStringLiteral("Drag from the centre outwards  \u00b7  Shift makes a circle");
        QTest::newRow("brush") << 3 << QStringLiteral("Paint  \u00b7  Alt erases  \u00b7  [ ] size  \u00b7  O overlay");
    }
    void hints()
    {
        QFETCH(int, mode);
        QFETCH(QString, hint);
        MaskFixture m;
        QVERIFY(m.open());
        QSignalSpy hintChanged(m.tool.get(), &MaskTool::hintChanged);
        m.tool->startNewShape(mode, true, 0);
        QCOMPARE(m.tool->drawingMode(), mode);
        QCOMPARE(m.tool->hint(), hint);
        // One signal is expected for mode 0 too, where the tool was already in that mode, so
        // starting a shape signals the hint whether or not the mode changes.
        QCOMPARE(hintChanged.count(), 1);
    }

    void escapeLeavesTheDrawingModeThenCloses()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QSignalSpy closed(m.tool.get(), &MaskTool::closeRequested);
        QSignalSpy hintChanged(m.tool.get(), &MaskTool::hintChanged);
        m.tool->startNewShape(2, true, 0);
        QTest::keyClick(m.f.after(), Qt::Key_Escape);
        QCOMPARE(m.tool->drawingMode(), 0);
        QCOMPARE(m.tool->hint(), QStringLiteral("Select a mask or create one  \u00b7  O overlay"));
        // One signal came from starting the shape and one from leaving it.
        QCOMPARE(hintChanged.count(), 2);
        QCOMPARE(closed.count(), 0);
        QTest::keyClick(m.f.after(), Qt::Key_Escape);
        // With no drawing mode left to leave, Escape asks to be closed. The tool only sends the
        // request and stays active, which is why Return can send a second one below.
        QCOMPARE(closed.count(), 1);
        QTest::keyClick(m.f.after(), Qt::Key_Return);
        QCOMPARE(closed.count(), 2);
    }

    void startNewShapeWithoutSelectionStartsANewMask()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A"))}));
        m.tool->setSelection(-1, -1);
        // Joining a mask is asked for, but none is selected, so the tool switches to starting a
        // new one.
        m.tool->startNewShape(1, false, 1);
        QVERIFY(m.tool->startsNewMask());
        QCOMPARE(m.tool->combine(), 1);
        m.drag(m.at({0.8, 0.2}), m.at({0.8, 0.6}));
        QCOMPARE(m.masks().size(), 2);
        // The tool keeps the combine of 1, yet the first component of a mask has nothing to
        // combine with and is stored as Add.
        QCOMPARE(m.masks().at(1).components.at(0).combine, MaskCombine::Add);
        QCOMPARE(m.lastStep(), QStringLiteral("Add Linear Gradient Mask"));
        // Joining the selected mask takes the combine.
        m.tool->startNewShape(2, false, 2);
        QVERIFY(!m.tool->startsNewMask());
        // The mask just drawn has become the selection, so this radial joins index 1 with the
        // combine of 2, stored as Intersect.
        m.drag(m.at({0.6, 0.8}), m.at({0.65, 0.9}));
        QCOMPARE(m.masks().size(), 2);
        QCOMPARE(m.masks().at(1).components.size(), 2);
        QCOMPARE(m.masks().at(1).components.at(1).combine, MaskCombine::Intersect);
    }

    // Session reactions -------------------------------------------------------------

    void anotherPhotoClearsTheToolState()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A"))}));
        m.tool->setSelection(0, 0);
        m.tool->startNewShape(3, false, 0);
        // Made after startNewShape(), whose own hint signal would otherwise be counted.
        QSignalSpy hintChanged(m.tool.get(), &MaskTool::hintChanged);
        m.f.space->selection()->select(m.f.dng());
        // The new photo arrives later than the selection call, so the checks below have to wait
        // for it.
        QTRY_COMPARE(m.f.session->photo(), m.f.dng());
        QCOMPARE(m.tool->selectedMask(), -1);
        QCOMPARE(m.tool->selectedComponent(), -1);
        QCOMPARE(m.tool->drawingMode(), 0);
        // The drawing mode is dropped here without a hint signal, unlike when Escape leaves it.
        QCOMPARE(hintChanged.count(), 0);
    }

    void deactivationKeepsTheSelection()
    {
        MaskFixture m;
        QVERIFY(m.open());
        QVERIFY(m.seed({linearMask(QStringLiteral("A")), linearMask(QStringLiteral("B"))}));
        m.tool->setSelection(1, 0);
        m.tool->startNewShape(2, false, 0);
        QSignalSpy hintChanged(m.tool.get(), &MaskTool::hintChanged);
        // Unlike a change of photo, this ends the drawing mode but leaves mask and component
        // selected, again without a hint signal.
        m.tool->deactivate();
        QVERIFY(!m.tool->isActive());
        QCOMPARE(m.tool->drawingMode(), 0);
        QCOMPARE(m.tool->selectedMask(), 1);
        QCOMPARE(m.tool->selectedComponent(), 0);
        QCOMPARE(hintChanged.count(), 0);
    }

    // Caps ---------------------------------------------------------------------------

    void nothingIsWrittenPastTheCaps_data()
    {
        QTest::addColumn<QString>("what");
        // The row names spell out the caps while the test reads the constants, so a changed cap
        // needs these texts changed as well.
        QTest::newRow("a 101st mask by gradient") << "maskGradient";
        QTest::newRow("a 101st mask by brush") << "maskBrush";
        QTest::newRow("a 101st mask by duplicating") << "duplicate";
        QTest::newRow("a 51st component") << "component";
        QTest::newRow("a dab past 100,000") << "dab";
    }
    void nothingIsWrittenPastTheCaps()
    {
        QFETCH(QString, what);
        MaskFixture m;
        QVERIFY(m.open());
        QList<Mask> list;
        if (what == QLatin1String("component")) {
            Mask full = linearMask(QStringLiteral("Full"));
            // Fills the list with equal copies of one gradient up to the cap, so that the next
            // component would be the first one too many.
            full.components = QList<MaskComponent>(MaskTool::kMaxComponents, linearComponent({0.3, 0.3}, {0.3, 0.6}));
            list << full;
        } else if (what == QLatin1String("dab")) {
            // The dabs are all in one brush component, which the stroke further down tries to
            // extend.
            list << maskOf(QStringLiteral("Full"), {brushComponent({0.1, 0.9}, MaskTool::kMaxDabs)});
        } else {
            for (int i = 0; i < MaskTool::kMaxMasks; ++i)
                list << linearMask(QString::number(i), {0.3, 0.3}, {0.3, 0.6});
        }
        QVERIFY(m.seed(list));
        // Duplicating, joining and painting on need a selected mask. Without one the last two
        // would start a new mask and the component and dab caps would not be reached.
        m.tool->setSelection(0, -1);
        const DevelopSettings before = m.settings();
        const int steps = int(m.history().size());
        const QPoint from = m.at({0.8, 0.2});
        const QPoint to = m.at({0.8, 0.6});
        if (what == QLatin1String("maskGradient")) {
            m.tool->startNewShape(1, true, 0);
            m.drag(from, to);
        } else if (what == QLatin1String("maskBrush")) {
            m.tool->startNewShape(3, true, 0);
            m.drag(from, to);
        } else if (what == QLatin1String("duplicate")) {
            m.tool->duplicateSelected();
        } else if (what == QLatin1String("component")) {
            m.tool->startNewShape(2, false, 0);
            m.drag(from, to);
        } else {
            m.tool->startNewShape(3, false, 0);
            m.drag(from, to);
        }
        // A refused drag must leave no trace: no history step, the same masks, and no edit left
        // open by the press.
        QCOMPARE(m.history().size(), steps);
        QVERIFY(m.settings().masks == before.masks);
        QVERIFY(!m.f.session->hasOpenEdit());
    }
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included below, after
// the class is defined.
PK_TEST_CLASS(TstMaskTool)
#include "tst_masktool.moc"
