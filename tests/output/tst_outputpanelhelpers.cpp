// The output base's panel helpers: section bodies, form rows, note labels
// and finishing a panel column.
#include "testmain.h"

#include "ui/output/outputmodule.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace pk::ui;

class TestOutputPanelHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionBody()
    {
        auto *first = new QLabel(QStringLiteral("a"));
        auto *second = new QLabel(QStringLiteral("b"));
        // Holding the body is enough to free everything: adding the labels to its layout makes
        // them its children.
        std::unique_ptr<QWidget> body(OutputModule::sectionBody({first, second}));
        auto *layout = qobject_cast<QVBoxLayout *>(body->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(8, 4, 8, 8));
        QCOMPARE(layout->spacing(), 4);
        QCOMPARE(layout->count(), 2);
        QCOMPARE(layout->itemAt(0)->widget(), first);
        QCOMPARE(layout->itemAt(1)->widget(), second);
    }

    // The item count shows what is left out: caption, control and trailing widget make 3, while an
    // empty label and a null trailing widget leave just the control. No placeholder may remain for
    // either.
    void formRow_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("withTrailing");
        QTest::addColumn<int>("items");
        QTest::newRow("label, control and trailing") << QStringLiteral("Width") << true << 3;
        QTest::newRow("control alone") << QString() << false << 1;
    }

    void formRow()
    {
        QFETCH(QString, label);
        QFETCH(bool, withTrailing);
        QFETCH(int, items);
        auto *control = new QLineEdit;
        QLabel *trailing = withTrailing ? new QLabel(QStringLiteral("px")) : nullptr;
        std::unique_ptr<QWidget> row(OutputModule::formRow(label, control, trailing));
        auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(layout->spacing(), 8);
        QCOMPARE(layout->count(), items);
        // Without a caption the control moves to index 0. It carries the stretch in both cases, so
        // it takes the width that the other widgets leave.
        const int controlAt = label.isEmpty() ? 0 : 1;
        QCOMPARE(layout->itemAt(controlAt)->widget(), control);
        QCOMPARE(layout->stretch(controlAt), 1);
        if (!label.isEmpty()) {
            auto *caption = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
            QVERIFY(caption);
            QCOMPARE(caption->text(), label);
            // Equal minimum and maximum fix the caption at 84 pixels, so controls in rows below
            // one another start at the same place whatever the label says.
            QCOMPARE(caption->minimumWidth(), 84);
            QCOMPARE(caption->maximumWidth(), 84);
        }
        if (trailing)
            QCOMPARE(layout->itemAt(2)->widget(), trailing);
    }

    void noteLabel()
    {
        std::unique_ptr<QLabel> note(OutputModule::noteLabel(QStringLiteral("A note")));
        QCOMPARE(note->text(), QStringLiteral("A note"));
        QVERIFY(note->wordWrap());
        QVERIFY(!note->isEnabled());
        QCOMPARE(note->font().pointSizeF(), Theme::smallFont().pointSizeF());
    }

    void finishPanelColumnStopsTrackingSections()
    {
        PanelColumn column;
        auto *first = new PanelSection(QStringLiteral("First"));
        auto *second = new PanelSection(QStringLiteral("Second"));
        column.addSection(first);
        column.addSection(second);
        OutputModule::finishPanelColumn(&column);
        // A null column must be accepted and do nothing.
        OutputModule::finishPanelColumn(nullptr);
        // The sections live as long as the column: once finished, the column
        // keeps its list as it was built.
        QCOMPARE(column.sections().size(), 2);
        // disconnect returns false when it finds no matching connection, so this passes only if
        // finishing the column has already removed its link to the section's destroyed signal.
        QVERIFY(!QObject::disconnect(first, &QObject::destroyed, &column, nullptr));

        // The counter-check: a column that was not finished still has that connection, so
        // disconnect returns true. Without it, the check above would also pass if addSection never
        // made a connection.
        PanelColumn tracking;
        auto *kept = new PanelSection(QStringLiteral("Kept"));
        tracking.addSection(kept);
        QVERIFY(QObject::disconnect(kept, &QObject::destroyed, &tracking, nullptr));
    }
};

PK_TEST_CLASS(TestOutputPanelHelpers)
#include "tst_outputpanelhelpers.moc"
