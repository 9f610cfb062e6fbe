// The Print module's layout panel: the controls and their names, the grid
// memory of the layout style, the stroke, cell-size, identity-plate and
// colour-management rules, the length sliders in every ruler unit, the
// guides and their shortcuts, clamped template values, the notes and the
// print buttons.
#include "testmain.h"

#include "printmodulefixture.h"
#include "printpanelhelpers.h"

#include "ui/output/colorbutton.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/tokenedit.h"

#include <QAction>
#include <QPageSize>
#include <QPushButton>
#include <QVBoxLayout>

using namespace pk::ui;
using pk::test::chooseEntry;
using pk::test::clickCheck;
using pk::test::clickSegment;
using pk::test::DefaultLocale;
using pk::test::panelControl;
using pk::test::PrintWorkspace;
using pk::test::typeInto;
using pk::test::paper;

// Apart from the first two, the tests build a PrintWorkspace, then a PrintModule over its context,
// drive the panel's real widgets and compare three things: what the widget shows, whether it is
// enabled, and what settings() or options() holds. The workspace is declared before the module, so
// the module is destroyed first and its context stays valid for as long as the module lives.
class TestPrintModulePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Each pair is the object name without its "print." prefix and the exact class name with
        // its namespace. The name is also the row's tag, so two rows with the same name could not
        // be told apart in the output.
        const char *const rows[][2] = {
            {"style", "pk::ui::SegmentedControl"},   {"zoomToFill", "QCheckBox"},
            {"rotateToFit", "QCheckBox"},            {"repeatOne", "QCheckBox"},
            {"photoBorder", "pk::ui::SliderRow"},    {"stroke", "QCheckBox"},
            {"strokeColor", "pk::ui::ColorButton"},  {"strokeWidth", "pk::ui::SliderRow"},
            {"units", "QComboBox"},                  {"marginLeft", "pk::ui::SliderRow"},
            {"marginRight", "pk::ui::SliderRow"},    {"marginTop", "pk::ui::SliderRow"},
            {"marginBottom", "pk::ui::SliderRow"},   {"rows", "pk::ui::SliderRow"},
            {"columns", "pk::ui::SliderRow"},        {"spacingV", "pk::ui::SliderRow"},
            {"spacingH", "pk::ui::SliderRow"},       {"autoCellSize", "QCheckBox"},
            {"cellHeight", "pk::ui::SliderRow"},     {"cellWidth", "pk::ui::SliderRow"},
            {"keepSquare", "QCheckBox"},             {"showGuidesBox", "QCheckBox"},
            {"guideRulers", "QCheckBox"},            {"guideMargins", "QCheckBox"},
            {"guideCells", "QCheckBox"},             {"guideDimensions", "QCheckBox"},
            {"pageColor", "pk::ui::ColorButton"},    {"identity", "QCheckBox"},
            {"identityText", "QLineEdit"},           {"identitySize", "pk::ui::SliderRow"},
            {"identityPosition", "QComboBox"},       {"pageNumbers", "QCheckBox"},
            {"cropMarks", "QCheckBox"},              {"caption", "QCheckBox"},
            {"captionTemplate", "pk::ui::TokenEdit"}, {"captionSize", "pk::ui::SliderRow"},
            {"target", "QComboBox"},                 {"resolution", "pk::ui::SliderRow"},
            {"sharpen", "QCheckBox"},                {"sharpenAmount", "QComboBox"},
            {"sharpenMedia", "QComboBox"},           {"colorManagement", "QComboBox"},
            {"intent", "QComboBox"},                 {"jpegQuality", "pk::ui::SliderRow"},
            {"customFileSize", "QCheckBox"},         {"customWidth", "pk::ui::SliderRow"},
            {"customHeight", "pk::ui::SliderRow"},   {"printOneButton", "QPushButton"},
            {"printButton", "QPushButton"},
        };
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }

    // Looks a control up by its full object name, for instance "print.rows", and compares its
    // class. No context is set on the module, so the controls must exist from construction, before
    // any catalog is there.
    void everyControlIsNamed()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        PrintModule module;
        QCOMPARE(module.rightPanel()->objectName(), QStringLiteral("print.rightPanel"));
        const QList<QWidget *> found =
            module.rightPanel()->findChildren<QWidget *>(QStringLiteral("print.") + name);
        // The search goes through the whole widget tree, so a second widget with the same name
        // makes the size 2 and fails. A failed QCOMPARE leaves the function, which keeps first()
        // below from running on an empty list.
        QCOMPARE(found.size(), 1);
        // className() gives the most derived class that has Q_OBJECT, so replacing a plain
        // QCheckBox with a subclass of that kind fails here although qobject_cast would still
        // accept it.
        QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    }

    // Compares titles and state keys as two ordered lists. Moving a section fails the test just as
    // renaming it does, and the third title, "Layout", belongs to the third key, "layout", while
    // "Layout Style" belongs to "style".
    void theSixSectionsAndTheirKeys()
    {
        PrintModule module;
        const QList<PanelSection *> sections = module.rightPanel()->findChildren<PanelSection *>();
        QStringList titles;
        for (PanelSection *section : sections)
            titles << section->title();
        QCOMPARE(titles, (QStringList{QStringLiteral("Layout Style"), QStringLiteral("Image Settings"),
                                      QStringLiteral("Layout"), QStringLiteral("Guides"), QStringLiteral("Page"),
                                      QStringLiteral("Print Job")}));
        QStringList keys;
        for (PanelSection *section : sections)
            keys << section->stateKey();
        QCOMPARE(keys, (QStringList{QStringLiteral("style"), QStringLiteral("image"), QStringLiteral("layout"),
                                    QStringLiteral("guides"), QStringLiteral("page"), QStringLiteral("job")}));
    }

    // Switches the style back and forth twice, once with the grid untouched and once after editing
    // it. The single-image style forces a grid of 1 x 1 into the settings, so the contact sheet's
    // own rows and columns have to be kept elsewhere and put back on return.
    void contactSheetRemembersItsGrid()
    {
        PrintWorkspace ws(pk::test::flatPhotos(3));
        PrintModule module;
        module.setContext(ws.context());
        auto *style = panelControl<SegmentedControl>(module, QStringLiteral("style"));
        auto *rows = panelControl<SliderRow>(module, QStringLiteral("rows"));
        auto *columns = panelControl<SliderRow>(module, QStringLiteral("columns"));
        // Style 0 is the starting point, with the grid sliders locked because its grid is fixed at
        // one cell.
        QCOMPARE(style->currentIndex(), 0);
        QVERIFY(!rows->isEnabled());

        // The first switch has no remembered grid to use, so the starting grid of 5 rows and 4
        // columns appears in the settings and on the slider.
        clickSegment(style, 1);
        QCOMPARE(module.settings().style, pk::services::PrintSettings::ContactSheet);
        QCOMPARE(module.settings().rows, 5);
        QCOMPARE(module.settings().columns, 4);
        QCOMPARE(rows->value(), 5.0);
        QVERIFY(rows->isEnabled());

        clickSegment(style, 0);
        QCOMPARE(module.settings().rows, 1);
        QCOMPARE(module.settings().columns, 1);
        clickSegment(style, 1);
        QCOMPARE(module.settings().rows, 5);
        QCOMPARE(module.settings().columns, 4);

        // The edited grid differs from 5 x 4 in both numbers, so falling back to the starting grid
        // on the next return would be noticed for rows and columns alike.
        typeInto(rows, QStringLiteral("3"));
        typeInto(columns, QStringLiteral("2"));
        QCOMPARE(module.settings().rows, 3);
        QCOMPARE(module.settings().columns, 2);
        // 3 rows by 2 columns make 6 cells, enough for the 3 photos on one page. Back in style 0
        // each page has one cell, so the same photos need 3 pages.
        QCOMPARE(module.printLayout().pages.size(), 1);
        clickSegment(style, 0);
        QCOMPARE(module.settings().columns, 1);
        QCOMPARE(module.printLayout().pages.size(), 3);
        clickSegment(style, 1);
        QCOMPARE(module.settings().rows, 3);
        QCOMPARE(module.settings().columns, 2);
    }

    // The settings have no separate flag for the border: a strokeWidth of 0 means off. The
    // checkbox is derived from that number, and the slider must keep the last width while the
    // setting is 0, otherwise switching the border on again would have nothing to restore.
    void strokeBorderRemembersItsWidth()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *stroke = panelControl<QCheckBox>(module, QStringLiteral("stroke"));
        auto *width = panelControl<SliderRow>(module, QStringLiteral("strokeWidth"));
        auto *colour = panelControl<ColorButton>(module, QStringLiteral("strokeColor"));
        QVERIFY(!stroke->isChecked());
        QVERIFY(!width->isEnabled());
        QVERIFY(!colour->isEnabled());
        // The slider already offers 1.0 while the border is off. That is the width the first click
        // below writes into the settings.
        QCOMPARE(width->value(), 1.0);

        clickCheck(stroke);
        QCOMPARE(module.settings().strokeWidth, 1.0);
        QVERIFY(width->isEnabled());
        QVERIFY(colour->isEnabled());
        typeInto(width, QStringLiteral("3.5"));
        QCOMPARE(module.settings().strokeWidth, 3.5);

        // Switching off writes 0 to the settings but leaves 3.5 on the disabled slider; the next
        // click copies 3.5 back rather than the initial 1.0.
        clickCheck(stroke);
        QCOMPARE(module.settings().strokeWidth, 0.0);
        QVERIFY(!width->isEnabled());
        QVERIFY(!colour->isEnabled());
        QCOMPARE(width->value(), 3.5);

        clickCheck(stroke);
        QVERIFY(stroke->isChecked());
        QCOMPARE(module.settings().strokeWidth, 3.5);
    }

    // One row for each entry of the unit combo, with the limits the border slider takes in that
    // unit. The maximum is the same length throughout: 72 pt, which is 1 in, 2.54 cm or 25.4 mm.
    // The step is a round number in each unit, so it is not the same length from row to row.
    void lengthSlidersFollowTheRulerUnit_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("shown");
        // The border is 18 pt throughout.
        QTest::newRow("inches") << 0 << 1.0 << 2 << 0.05 << QStringLiteral(" in") << 0.25;
        // 18 pt is a quarter inch, which is 0.635 cm; with two decimals the slider shows 0.64.
        QTest::newRow("centimetres") << 1 << 2.54 << 2 << 0.1 << QStringLiteral(" cm") << 0.64;
        // The same 18 pt is 6.35 mm, and the single decimal of this unit turns it into 6.4.
        QTest::newRow("millimetres") << 2 << 25.4 << 1 << 1.0 << QStringLiteral(" mm") << 6.4;
        QTest::newRow("points") << 3 << 72.0 << 0 << 1.0 << QStringLiteral(" pt") << 18.0;
    }

    // Sets the border once in points, then changes the unit and checks that only the display
    // follows. The stored length stays in points whatever unit is shown.
    void lengthSlidersFollowTheRulerUnit()
    {
        QFETCH(int, units);
        QFETCH(double, maximum);
        QFETCH(int, decimals);
        QFETCH(double, step);
        QFETCH(QString, suffix);
        QFETCH(double, shown);
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *border = panelControl<SliderRow>(module, QStringLiteral("photoBorder"));
        auto *unitCombo = panelControl<QComboBox>(module, QStringLiteral("units"));
        // Points are chosen first so that the typed 18 means 18 pt in every row, independent of
        // the unit the module started with.
        chooseEntry(unitCombo, 3);
        typeInto(border, QStringLiteral("18"));
        QCOMPARE(module.settings().photoBorder, 18.0);

        chooseEntry(unitCombo, units);
        QCOMPARE(module.options().units, units);
        QCOMPARE(border->maximum(), maximum);
        QCOMPARE(border->minimum(), 0.0);
        QCOMPARE(border->decimals(), decimals);
        QCOMPARE(border->step(), step);
        QCOMPARE(border->suffix(), suffix);
        QCOMPARE(border->value(), shown);
        // The slider's rounded value must not be written back when the unit changes. Reading 0.64
        // cm or 6.4 mm as the new length would store about 18.14 pt, and each further change of
        // unit could move the border a little more.
        QCOMPARE(module.settings().photoBorder, 18.0);
    }

    // The opposite direction to the unit test: a length typed in inches or millimetres is
    // converted before it reaches the settings. 0.35 in times 72 is 25.2 pt.
    void typedLengthsAreStoredInPoints()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *unitCombo = panelControl<QComboBox>(module, QStringLiteral("units"));
        chooseEntry(unitCombo, 0);
        typeInto(panelControl<SliderRow>(module, QStringLiteral("photoBorder")), QStringLiteral("0.35"));
        QCOMPARE(module.settings().photoBorder, 25.2);
        chooseEntry(unitCombo, 2);
        // The exact result, 7.3 / 25.4 x 72, is 20.69291338… pt. QCOMPARE tolerates about one part
        // in 10^12 for doubles, so the value passes only if the module rounds it to six decimals
        // before storing it.
        typeInto(panelControl<SliderRow>(module, QStringLiteral("marginLeft")), QStringLiteral("7.3"));
        // 7.3 mm to the nearest millionth of a point.
        QCOMPARE(module.settings().marginLeft, 20.692913);
    }

    // The limits in points: 288.5 and 412 for A4, 297 and 387 for Letter. With two opposite
    // margins at their maximum, 18 pt of the page are left between them, so margins alone cannot
    // use up the paper.
    void marginMaximaAreHalfThePageLessNinePoints_data()
    {
        QTest::addColumn<int>("paperId");
        QTest::addColumn<double>("horizontal");
        QTest::addColumn<double>("vertical");
        // The page sizes are written as doubles because an integer 595 / 2 would drop the half
        // point and give 288 instead of 288.5.
        QTest::newRow("A4") << int(QPageSize::A4) << 595.0 / 2 - 9 << 842.0 / 2 - 9;
        QTest::newRow("Letter") << int(QPageSize::Letter) << 612.0 / 2 - 9 << 792.0 / 2 - 9;
    }

    // The left and right maxima follow the page's width and the top and bottom ones its height, so
    // the paper has to be set before the limits are read.
    void marginMaximaAreHalfThePageLessNinePoints()
    {
        QFETCH(int, paperId);
        QFETCH(double, horizontal);
        QFETCH(double, vertical);
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        module.setPageLayout(paper(QPageSize::PageSizeId(paperId)));
        // With points as the unit the slider's maximum can be compared with the expected length
        // directly, without conversion or rounding to the decimals of another unit.
        chooseEntry(panelControl<QComboBox>(module, QStringLiteral("units")), 3);
        for (const char *name : {"marginLeft", "marginRight"})
            QCOMPARE(panelControl<SliderRow>(module, QLatin1String(name))->maximum(), horizontal);
        for (const char *name : {"marginTop", "marginBottom"})
            QCOMPARE(panelControl<SliderRow>(module, QLatin1String(name))->maximum(), vertical);
        auto *left = panelControl<SliderRow>(module, QStringLiteral("marginLeft"));
        // End moves the slider to its maximum. For A4 that is 288.5, and the half point must
        // arrive in the settings too.
        QTest::keyClick(left, Qt::Key_End);
        QCOMPARE(module.settings().marginLeft, horizontal);
    }

    // autoCellSize and keepSquare exclude each other: switching one on clears the other. The first
    // is a print setting and the second a panel option, so the test looks at settings(), options()
    // and both checkboxes after each click.
    void keepSquareEndsFitCellsToPage()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        module.setPageLayout(paper(QPageSize::A4));
        auto *fit = panelControl<QCheckBox>(module, QStringLiteral("autoCellSize"));
        auto *square = panelControl<QCheckBox>(module, QStringLiteral("keepSquare"));
        auto *height = panelControl<SliderRow>(module, QStringLiteral("cellHeight"));
        QVERIFY(fit->isChecked());
        QVERIFY(!height->isEnabled());
        // One cell inside margins of 36 pt on 595 x 842.
        QCOMPARE(module.printLayout().cellSize, QSizeF(523, 770));

        // The square starts from the computed cell of 523 x 770 and takes its shorter side for
        // both, so it still fits between the margins. The size is now set by hand, which is why
        // the height slider becomes usable.
        clickCheck(square);
        QVERIFY(module.options().keepSquare);
        QVERIFY(!module.settings().autoCellSize);
        QVERIFY(!fit->isChecked());
        QCOMPARE(module.settings().cellWidth, 523.0);
        QCOMPARE(module.settings().cellHeight, 523.0);
        QVERIFY(height->isEnabled());

        // Both sides follow one slider while the cells are square; never below 9 pt.
        chooseEntry(panelControl<QComboBox>(module, QStringLiteral("units")), 3);
        // 4 pt is below the minimum, so 9 is stored. Although only the height was typed, the width
        // takes the same clamped value.
        typeInto(height, QStringLiteral("4"));
        QCOMPARE(module.settings().cellHeight, 9.0);
        QCOMPARE(module.settings().cellWidth, 9.0);

        // Fitting wins over the square in the same way, and the 9 pt cell gives way to the size
        // computed from the page.
        clickCheck(fit);
        QVERIFY(module.settings().autoCellSize);
        QVERIFY(!module.options().keepSquare);
        QVERIFY(!square->isChecked());
        // Turning it off keeps the computed size.
        clickCheck(fit);
        // The sides differ again, 523 and 770, so neither the square nor the 9 pt typed before has
        // come back.
        QCOMPARE(module.settings().cellWidth, 523.0);
        QCOMPARE(module.settings().cellHeight, 770.0);
    }

    // Space between cells matters only where there are at least two in that direction: vertical
    // spacing depends on the rows and horizontal spacing on the columns. The steps change one
    // count at a time to show that the two sliders do not depend on each other.
    void spacingNeedsMoreThanOneRowOrColumn()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        PrintModule module;
        module.setContext(ws.context());
        auto *vertical = panelControl<SliderRow>(module, QStringLiteral("spacingV"));
        auto *horizontal = panelControl<SliderRow>(module, QStringLiteral("spacingH"));
        QVERIFY(!vertical->isEnabled());
        QVERIFY(!horizontal->isEnabled());
        // The contact sheet starts with 5 rows and 4 columns, so both spacings become available at
        // once.
        clickSegment(panelControl<SegmentedControl>(module, QStringLiteral("style")), 1);
        QVERIFY(vertical->isEnabled());
        QVERIFY(horizontal->isEnabled());
        // With 1 x 4 cells nothing lies above or below a cell, but there are still neighbours at
        // the sides.
        typeInto(panelControl<SliderRow>(module, QStringLiteral("rows")), QStringLiteral("1"));
        QVERIFY(!vertical->isEnabled());
        QVERIFY(horizontal->isEnabled());
        typeInto(panelControl<SliderRow>(module, QStringLiteral("columns")), QStringLiteral("1"));
        QVERIFY(!horizontal->isEnabled());
        // Going to 2 x 1 shows that the vertical slider is enabled again as soon as a second row
        // exists, not just switched off for good.
        typeInto(panelControl<SliderRow>(module, QStringLiteral("rows")), QStringLiteral("2"));
        QVERIFY(vertical->isEnabled());
    }

    // The settings hold the plate as a single text, and an empty text means no plate. The line
    // edit therefore has to keep the words while the plate is off, as the stroke slider keeps its
    // width.
    void theIdentityPlate()
    {
        // The workspace gets a catalog name because the plate's first text is taken from it,
        // without the suffix: "Trips.pkcat" gives "Trips".
        PrintWorkspace ws(pk::test::flatPhotos(1), QStringLiteral("Trips.pkcat"));
        PrintModule module;
        module.setContext(ws.context());
        auto *plate = panelControl<QCheckBox>(module, QStringLiteral("identity"));
        auto *text = panelControl<QLineEdit>(module, QStringLiteral("identityText"));
        auto *size = panelControl<SliderRow>(module, QStringLiteral("identitySize"));
        auto *position = panelControl<QComboBox>(module, QStringLiteral("identityPosition"));
        QVERIFY(!text->isEnabled());
        QCOMPARE(text->placeholderText(), QStringLiteral("Text printed on every page"));

        clickCheck(plate);
        QCOMPARE(module.settings().identityText, QStringLiteral("Trips"));
        QCOMPARE(text->text(), QStringLiteral("Trips"));
        QVERIFY(text->isEnabled());
        QVERIFY(size->isEnabled());
        QVERIFY(position->isEnabled());

        // Selecting everything first makes the typed letters replace "Trips" rather than extend
        // it. The setting is compared without leaving the field or pressing Return, so it must
        // follow the typing.
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("Summer"));
        QCOMPARE(module.settings().identityText, QStringLiteral("Summer"));
        // Off empties the setting but not the field, so the next click brings back "Summer" and
        // not the catalog's name.
        clickCheck(plate);
        QVERIFY(module.settings().identityText.isEmpty());
        QCOMPARE(text->text(), QStringLiteral("Summer"));
        clickCheck(plate);
        QCOMPARE(module.settings().identityText, QStringLiteral("Summer"));

        // Clearing the field turns the plate off.
        text->selectAll();
        QTest::keyClick(text, Qt::Key_Delete);
        QVERIFY(module.settings().identityText.isEmpty());
        // An empty text cannot be told from a plate that is off, so the checkbox has to follow and
        // the other plate controls are disabled with it, the field that was just edited included.
        QVERIFY(!plate->isChecked());
        QVERIFY(!text->isEnabled());
        QVERIFY(!size->isEnabled());
        QVERIFY(!position->isEnabled());
    }

    // Follows the colour management combo through its two forms. Without a profile it holds
    // "Managed by Printer" and "Other…"; with one, the profile is inserted between them, so
    // "Other…" moves from index 1 to index 2. The indexes passed to chooseEntry depend on which
    // form is current.
    void colourManagement()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        const QString profile = ws.dir.filePath(QStringLiteral("Gloss.icc"));
        // An empty file is enough, because the choice is accepted without its contents being a
        // valid profile.
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        PrintModule module;
        module.setContext(ws.context());
        QStringList startFolders;
        QString answer;
        // The hook captures both variables by reference, so the steps below change its answer just
        // by assigning to it. An empty answer stands for a cancelled chooser.
        module.setChooseIccFile([&](QWidget *, const QString &, const QString &start, const QString &) {
            startFolders << start;
            return answer;
        });
        auto *combo = panelControl<QComboBox>(module, QStringLiteral("colorManagement"));
        // The row around the intent combo is what gets hidden, hence the parent widget. The panel
        // is not on screen, so isVisible() would be false in every state; isHidden() reports the
        // row's own state.
        QWidget *intentRow = panelControl<QComboBox>(module, QStringLiteral("intent"))->parentWidget();
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("Managed by Printer"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Other…"));
        QVERIFY(intentRow->isHidden());

        // Other… with a chosen file.
        answer = profile;
        // Index 1 is still "Other…" here. Once the file is accepted the same index holds the new
        // profile entry, named after the file without its suffix, while the full path goes into
        // the tooltip.
        chooseEntry(combo, 1);
        QCOMPARE(module.settings().iccProfile, profile);
        QCOMPARE(startFolders.size(), 1);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(combo->itemText(1), QStringLiteral("Gloss"));
        QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), profile);
        QVERIFY(!intentRow->isHidden());

        // A cancelled chooser starts in the profile's folder and leaves it.
        answer.clear();
        // "Other…" is now at index 2. After a cancel the combo must go back to the profile at
        // index 1, otherwise it would show "Other…" as if that were the current choice.
        chooseEntry(combo, 2);
        QCOMPARE(startFolders.last(), ws.dir.path());
        QCOMPARE(module.settings().iccProfile, profile);
        QCOMPARE(combo->currentIndex(), 1);
        // A folder is no profile.
        answer = ws.dir.path();
        // The path exists, so a mere check for existence would let it through; it has to be a
        // file.
        chooseEntry(combo, 2);
        QCOMPARE(module.settings().iccProfile, profile);
        QCOMPARE(combo->currentIndex(), 1);

        // Choosing the profile entry again changes nothing.
        Q_EMIT combo->activated(1);
        // The signal is emitted by hand because activated() also comes when the user picks the
        // entry that is already current. It must neither open the chooser nor drop the profile.
        QCOMPARE(module.settings().iccProfile, profile);
        QCOMPARE(combo->currentIndex(), 1);

        // Leaving the profile also removes its entry, which returns the combo to two entries and
        // hides the intent row again.
        chooseEntry(combo, 0);
        QVERIFY(module.settings().iccProfile.isEmpty());
        QCOMPARE(combo->count(), 2);
        QVERIFY(intentRow->isHidden());
    }

    // With no profile set, the chooser starts in the user's own icc folder if there is one and
    // otherwise falls back to another folder that exists. The hook returns an empty string, so
    // neither call selects a profile.
    void theIccChooserStartsInTheColourFolders()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/icc");
        // Checked before the folder is made: with the variable empty the path would be "/icc", at
        // the root of the file system.
        QVERIFY(!qEnvironmentVariable("XDG_DATA_HOME").isEmpty());
        QVERIFY(QDir().mkpath(folder));
        PrintModule module;
        module.setContext(ws.context());
        QString start;
        module.setChooseIccFile([&](QWidget *, const QString &, const QString &s, const QString &) {
            start = s;
            return QString();
        });
        module.chooseIccProfile();
        QCOMPARE(start, folder);
        // Removing the folder forces the fallback on the second call. If that call did not reach
        // the hook, start would still name the removed folder and the last check would fail.
        QVERIFY(QDir(folder).removeRecursively());
        module.chooseIccProfile();
        QVERIFY(!start.contains(QLatin1String("Windows")));
        QVERIFY(QFileInfo(start).isDir());
    }

    // Rulers and guides can each be switched by an action with a shortcut or by a checkbox. The
    // test goes both ways, from the keys to the checkboxes and from the checkboxes back to the
    // actions, since all of them have to show the same option.
    void guidesAndTheirShortcuts()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(module.rightPanel());
        // A shortcut works only while its action belongs to a widget in the active window, so the
        // actions are added to the host and the test waits for that window to become active before
        // sending keys.
        host.addAction(module.action(QStringLiteral("showRulers")));
        host.addAction(module.action(QStringLiteral("showGuides")));
        host.resize(320, 700);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        auto *rulers = panelControl<QCheckBox>(module, QStringLiteral("guideRulers"));
        auto *guides = panelControl<QCheckBox>(module, QStringLiteral("showGuidesBox"));
        auto *cells = panelControl<QCheckBox>(module, QStringLiteral("guideCells"));
        QVERIFY(rulers->isChecked());
        QVERIFY(guides->isChecked());

        // One key press has to reach the option, the checkbox and the guides drawn by the preview.
        QTest::keyClick(&host, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!module.options().rulers);
        QVERIFY(!rulers->isChecked());
        QVERIFY(!module.preview()->guides().rulers);
        QTest::keyClick(&host, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!module.options().showGuides);
        QVERIFY(!guides->isChecked());
        // Hiding the guides locks the checkbox for a single kind of guide, but not the one for the
        // rulers, which has its own action and can be used while the guides are hidden.
        QVERIFY(!cells->isEnabled());
        QVERIFY(rulers->isEnabled());

        // Now the checkbox is the source, and the action has to become checked again; otherwise
        // the next press of the shortcut would toggle from an outdated state.
        clickCheck(guides);
        QVERIFY(module.options().showGuides);
        QVERIFY(module.action(QStringLiteral("showGuides"))->isChecked());
        QVERIFY(cells->isEnabled());
        clickCheck(rulers);
        QVERIFY(module.action(QStringLiteral("showRulers"))->isChecked());
        // The host is declared after the module and so is destroyed first, taking its child
        // widgets with it. Removing the panel from the layout does not change its parent, so
        // setParent(nullptr) is needed to keep the host from deleting a panel that belongs to the
        // module.
        layout->removeWidget(module.rightPanel());
        module.rightPanel()->setParent(nullptr);
    }

    // Settings loaded from outside may lie beyond what the controls can show. The controls show
    // the nearest value they have, but loading must not change the settings themselves: an
    // identity size of 200 shows as 72 and stays 200 until the user moves the slider.
    void templateValuesOutsideTheRangesAreShownClamped()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        pk::services::PrintSettings settings;
        settings.identitySize = 200;
        settings.resolution = 30;
        settings.sharpenAmount = 7;
        module.setSettings(settings);
        auto *size = panelControl<SliderRow>(module, QStringLiteral("identitySize"));
        auto *resolution = panelControl<SliderRow>(module, QStringLiteral("resolution"));
        QCOMPARE(size->value(), 72.0);
        QCOMPARE(resolution->value(), 72.0);
        // The combo's last entry stands in for the amount of 7, while the setting keeps the 7.
        QCOMPARE(panelControl<QComboBox>(module, QStringLiteral("sharpenAmount"))->currentIndex(), 2);
        QCOMPARE(module.settings().identitySize, 200.0);
        QCOMPARE(module.settings().resolution, 30);
        QCOMPARE(module.settings().sharpenAmount, 7);

        // The plate has to be on first, since its size slider is disabled without it and a
        // disabled widget takes no key presses.
        clickCheck(panelControl<QCheckBox>(module, QStringLiteral("identity")));
        // The step starts from the value shown: 72 less 1 is 71. Starting from the stored value
        // would give 199.
        QTest::keyClick(size, Qt::Key_Left);
        QCOMPARE(module.settings().identitySize, 71.0);
    }

    // Clearing a combo sets its index to -1 and signals the change. That index names no unit, so
    // the module must leave its options alone. Unit 2 is chosen first, so that a fallback to unit
    // 0 would show up in the comparison.
    void aComboIndexBelowZeroIsIgnored()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *units = panelControl<QComboBox>(module, QStringLiteral("units"));
        chooseEntry(units, 2);
        const PrintOptions before = module.options();
        units->clear();
        QCOMPARE(units->currentIndex(), -1);
        QCOMPARE(module.options(), before);
    }

    // A sharpenMedia of 0 in the settings means no sharpening, whereas index 0 in the combo is a
    // real choice stored as 2. The two zeros must not be mixed up, and the combo keeps the chosen
    // entry while the setting is 0.
    void sharpening()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *sharpen = panelControl<QCheckBox>(module, QStringLiteral("sharpen"));
        auto *media = panelControl<QComboBox>(module, QStringLiteral("sharpenMedia"));
        auto *amount = panelControl<QComboBox>(module, QStringLiteral("sharpenAmount"));
        QVERIFY(sharpen->isChecked());
        QCOMPARE(media->currentIndex(), 1);
        chooseEntry(media, 0);
        QCOMPARE(module.settings().sharpenMedia, 2);
        // Off and on again: the setting goes from 2 to 0 and back to 2, read from the disabled
        // combo, whose index stays 0 all the while.
        clickCheck(sharpen);
        QCOMPARE(module.settings().sharpenMedia, 0);
        QVERIFY(!media->isEnabled());
        QVERIFY(!amount->isEnabled());
        QCOMPARE(media->currentIndex(), 0);
        clickCheck(sharpen);
        QCOMPARE(module.settings().sharpenMedia, 2);
    }

    void theNote_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("paperId");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("note");
        // The length comes from the page in whole points: 595 / 72 x 2.54 is 20.99 cm, not the
        // 21.0 cm of the nominal paper, and 842 pt give 29.70 cm.
        QTest::newRow("C, A4 in centimetres")
            << QLocale::c() << int(QPageSize::A4) << int(Printer) << false
            << QStringLiteral("Page: A4, 20.99 × 29.70 cm.");
        QTest::newRow("en_US, Letter in inches")
            << QLocale(QLocale::English, QLocale::UnitedStates) << int(QPageSize::Letter) << int(PdfFile) << false
            << QStringLiteral("Page: Letter / ANSI A, 8.50 × 11.00 in.");
        // Typed in points at 300 pixels per inch: 576 / 72 x 300 is 2400 and 720 / 72 x 300 is
        // 3000. The paper has no part in this size.
        QTest::newRow("JPEG of the custom size") << QLocale::c() << int(QPageSize::A4) << int(JpegFiles) << true
                                                 << QStringLiteral("Each page becomes a JPEG of 2400 × 3000 pixels.");
        // Without a custom size the page itself is converted: 595 / 72 x 300 is 2479.17 and 842 /
        // 72 x 300 is 3508.33, each rounded to whole pixels.
        QTest::newRow("JPEG of A4") << QLocale::c() << int(QPageSize::A4) << int(JpegFiles) << false
                                    << QStringLiteral("Each page becomes a JPEG of 2479 × 3508 pixels.");
    }

    void theNote()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, paperId);
        QFETCH(int, target);
        QFETCH(bool, custom);
        QFETCH(QString, note);
        // The locale has to be in place before the module is built. The rows that show a length
        // never choose a unit, so centimetres or inches in their notes come from the locale alone.
        DefaultLocale scope(locale);
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        module.setPageLayout(paper(QPageSize::PageSizeId(paperId)));
        chooseEntry(panelControl<QComboBox>(module, QStringLiteral("target")), target);
        auto *customWidth = panelControl<SliderRow>(module, QStringLiteral("customWidth"));
        // The quality slider belongs to the JPEG target, whereas the custom width also needs its
        // own checkbox and so starts out hidden for each target.
        QCOMPARE(panelControl<SliderRow>(module, QStringLiteral("jpegQuality"))->isHidden(), target != JpegFiles);
        QVERIFY(customWidth->isHidden());
        if (custom) {
            clickCheck(panelControl<QCheckBox>(module, QStringLiteral("customFileSize")));
            QVERIFY(!customWidth->isHidden());
            chooseEntry(panelControl<QComboBox>(module, QStringLiteral("units")), 3);
            typeInto(customWidth, QStringLiteral("576"));
            typeInto(panelControl<SliderRow>(module, QStringLiteral("customHeight")), QStringLiteral("720"));
            QCOMPARE(module.options().customWidth, 576.0);
        }
        // The expected pixel counts hold for 300 pixels per inch, so the default is confirmed
        // before the text is compared.
        QCOMPARE(module.settings().resolution, 300);
        QCOMPARE(module.rightPanel()->findChild<QLabel *>(QStringLiteral("print.note"))->text(), note);
    }

    // A custom page has a lower limit of half an inch. 10 pt typed into the field is stored as 36,
    // so the file size in pixels cannot shrink towards nothing.
    void customFileSizesStayAtLeast36Points()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        chooseEntry(panelControl<QComboBox>(module, QStringLiteral("target")), int(JpegFiles));
        clickCheck(panelControl<QCheckBox>(module, QStringLiteral("customFileSize")));
        chooseEntry(panelControl<QComboBox>(module, QStringLiteral("units")), 3);
        typeInto(panelControl<SliderRow>(module, QStringLiteral("customWidth")), QStringLiteral("10"));
        QCOMPARE(module.options().customWidth, 36.0);
    }

    // The button at the foot and the print action have separate texts: for the printer they read
    // "Printer…" and "Print…", while both file targets share one text for the two.
    void theFootButtonsFollowTheTarget_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("printOneShown");
        QTest::addColumn<QString>("actionText");
        QTest::newRow("printer") << int(Printer) << QStringLiteral("Printer…") << true << QStringLiteral("Print…");
        QTest::newRow("PDF") << int(PdfFile) << QStringLiteral("Print to File…") << false
                             << QStringLiteral("Print to File…");
        QTest::newRow("JPEG") << int(JpegFiles) << QStringLiteral("Print to File…") << false
                              << QStringLiteral("Print to File…");
    }

    void theFootButtonsFollowTheTarget()
    {
        QFETCH(int, target);
        QFETCH(QString, buttonText);
        QFETCH(bool, printOneShown);
        QFETCH(QString, actionText);
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *combo = panelControl<QComboBox>(module, QStringLiteral("target"));
        // Another entry is picked first, so that choosing the target is a real change in each row,
        // even where it is the target the module starts with.
        chooseEntry(combo, target == Printer ? 1 : 0);
        chooseEntry(combo, target);
        QCOMPARE(int(module.options().target), target);
        QCOMPARE(module.printButton()->text(), buttonText);
        QVERIFY(module.printButton()->isDefault());
        QCOMPARE(module.printOneButton()->text(), QStringLiteral("Print One"));
        // A single copy without questions makes sense only on a printer, so the second button is
        // hidden for the file targets.
        QCOMPARE(!module.printOneButton()->isHidden(), printOneShown);
        QCOMPARE(module.action(QStringLiteral("print"))->text(), actionText);
    }

    // The template can be read while captions are off but edited only once they are on. The second
    // half checks the other direction, from new settings to the editor.
    void theCaptionTemplate()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        PrintModule module;
        module.setContext(ws.context());
        auto *caption = panelControl<QCheckBox>(module, QStringLiteral("caption"));
        auto *editor = panelControl<TokenEdit>(module, QStringLiteral("captionTemplate"));
        QVERIFY(!editor->isEnabled());
        QCOMPARE(editor->templateText(), QStringLiteral("{filename}"));
        clickCheck(caption);
        QVERIFY(module.settings().showCaption);
        QVERIFY(editor->isEnabled());
        // Starting from a copy of the current settings keeps showCaption on; a fresh PrintSettings
        // would reset what the click above has just changed.
        pk::services::PrintSettings settings = module.settings();
        settings.captionTemplate = QStringLiteral("{title} {rating}");
        module.setSettings(settings);
        QCOMPARE(editor->templateText(), QStringLiteral("{title} {rating}"));
    }
};

// The include below brings in the generated meta-object code, which a class with Q_OBJECT needs
// when it is defined in a .cpp file instead of a header.
PK_TEST_CLASS(TestPrintModulePanel)
#include "tst_printmodule_panel.moc"
