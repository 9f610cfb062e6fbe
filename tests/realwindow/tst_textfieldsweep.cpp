// Every text field the real window shows, found by walking its widgets, in
// each module: clicked, left with Tab twice and typed into with keys that
// are shortcuts elsewhere ("3" rates, "p" flags, "7" labels, "g" shows the
// Library grid). No photo's rating, flag or label changes in the catalog
// file, the module stays and the keys stay in a text field. The panels are
// opened first: every section expanded, every check box and section switch
// turned on, so that the fields they hide or disable are reached too. A
// field added later is swept without a new test.
#include "realwindow.h"

#include "ui/widgets/sliderrow.h"
#include "ui/widgets/switchbutton.h"
#include "ui/widgets/tokenedit.h"
#include "ui/widgets/typingkeyguard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

using pk::test::CatalogWindow;
using pk::ui::TypingKeyGuard;
namespace xinput = pk::test::xinput;

namespace {

// The text inputs a user can click into in the window's shown widgets and
// in every other window shown beside it.
QList<QPointer<QWidget>> shownTextFields()
{
    QList<QPointer<QWidget>> fields;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (pk::test::isClickableTextField(w))
                fields << w;
        }
    }
    return fields;
}

// Opens what hides or disables fields: every collapsed section shown, every
// check box and section switch turned on (a turned-on switch may show more).
void openPanels(QWidget *window)
{
    for (int round = 0; round < 3; ++round) {
        pk::test::expandSections(window);
        bool changed = false;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            const bool toggle = qobject_cast<QCheckBox *>(button) || qobject_cast<pk::ui::SwitchButton *>(button);
            if (toggle && button->isVisible() && button->isEnabled() && button->isCheckable() && !button->isChecked()) {
                button->click();
                changed = true;
            }
        }
        QCoreApplication::processEvents();
        if (!changed)
            break;
    }
}

// What a field shows, to be put back once a field was swept.
struct Kept
{
    QPointer<QWidget> field;
    QString text;
    double value = 0.0;
};

Kept keep(QWidget *field)
{
    Kept kept{field, {}, 0.0};
    if (auto *line = qobject_cast<QLineEdit *>(field))
        kept.text = line->text();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        kept.text = plain->toPlainText();
    else if (auto *tokens = qobject_cast<pk::ui::TokenEdit *>(field->parentWidget()))
        kept.text = tokens->templateText();
    else if (auto *text = qobject_cast<QTextEdit *>(field))
        kept.text = text->toPlainText();
    else if (auto *combo = qobject_cast<QComboBox *>(field))
        kept.text = combo->currentText();
    else if (auto *spin = qobject_cast<QSpinBox *>(field))
        kept.value = spin->value();
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(field))
        kept.value = doubleSpin->value();
    return kept;
}

void putBack(const Kept &kept)
{
    QWidget *field = kept.field;
    if (!field)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(kept.text);
        line->setModified(false);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        plain->setPlainText(kept.text);
    } else if (auto *tokens = qobject_cast<pk::ui::TokenEdit *>(field->parentWidget())) {
        tokens->setTemplateText(kept.text);
    } else if (auto *text = qobject_cast<QTextEdit *>(field)) {
        text->setPlainText(kept.text);
    } else if (auto *combo = qobject_cast<QComboBox *>(field)) {
        combo->setEditText(kept.text);
    } else if (auto *spin = qobject_cast<QSpinBox *>(field)) {
        spin->setValue(int(kept.value));
    } else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(field)) {
        doubleSpin->setValue(kept.value);
    }
}

} // namespace

class TestTextFieldSweep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAfterTabsStayInTheFields_data() { pk::test::addModuleRows(); }

    void keysAfterTabsStayInTheFields()
    {
        QFETCH(QString, module);
        CatalogWindow w(3, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectAll());
        // The Metadata panel shows the three (a file name is for one photo
        // only): no field turns read-only under the sweep.
        auto *fileName = w.real().find<QLineEdit>(QStringLiteral("metadata_fileName"));
        QVERIFY(fileName);
        QTRY_VERIFY(fileName->isReadOnly());
        QWidget *window = w.real().window();
        w->switchModule(module);
        QTRY_COMPARE(w->currentModule()->id(), module);
        QVERIFY(pk::test::settle(window));
        openPanels(window);
        QVERIFY(pk::test::settle(window));
        const QString before = pk::test::allMarksInFile(w.catalogPath());
        QVERIFY(!before.isEmpty());

        // Fields the sweep must reach, once their panels caught up with the
        // selection and the check boxes: the Library's metadata and, in
        // Print, the identity plate and the photo info turned on.
        QStringList reached;
        if (module == QLatin1String("library"))
            reached << QStringLiteral("metadata_title") << QStringLiteral("metadataCaption");
        if (module == QLatin1String("print"))
            reached << QStringLiteral("print.identityText") << QStringLiteral("print.captionTemplate");
        for (const QString &name : std::as_const(reached)) {
            auto *field = w.real().find<QWidget>(name);
            QVERIFY2(field, qPrintable(name));
            QTRY_VERIFY2(field->isVisible() && field->isEnabled(), qPrintable(name));
        }

        // The fields as they are shown, then the value editor of every
        // slider row, which opens when its value is clicked.
        const QList<QPointer<QWidget>> fields = shownTextFields();
        QList<QPointer<pk::ui::SliderRow>> rows;
        for (pk::ui::SliderRow *row : window->findChildren<pk::ui::SliderRow *>()) {
            if (row->isVisible() && row->isEnabled())
                rows << row;
        }
        for (const QString &name : std::as_const(reached)) {
            QWidget *field = w.real().find<QWidget>(name);
            if (auto *tokens = qobject_cast<pk::ui::TokenEdit *>(field))
                field = tokens->findChild<QTextEdit *>();
            QVERIFY2(fields.contains(field), qPrintable(name));
        }
        QVERIFY(!fields.isEmpty() || !rows.isEmpty());

        for (const QPointer<QWidget> &field : fields) {
            QVERIFY(field);
            if (!field->isVisible())
                continue;
            const QString name = pk::test::widgetName(field);
            pk::test::scrollTo(field);
            // The keys may land in any field of the panel: all are put back.
            QList<Kept> kept;
            for (const QPointer<QWidget> &any : fields) {
                if (any)
                    kept << keep(any);
            }
            QVERIFY2(xinput::click(field), qPrintable(name));
            QTRY_VERIFY2(field->hasFocus(), qPrintable(name));
            QVERIFY2(pk::test::tabsAndShortcutKeys() && pk::test::settle(window), qPrintable(name));

            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(TypingKeyGuard::isTextInput(focus),
                     qPrintable(name + QStringLiteral(": the keys went to ") + (focus ? pk::test::widgetName(focus) : QString())));
            QVERIFY2(w->currentModule()->id() == module, qPrintable(name));
            QVERIFY2(pk::test::allMarksInFile(w.catalogPath()) == before, qPrintable(name));
            for (const Kept &one : std::as_const(kept))
                putBack(one);
        }

        for (const QPointer<pk::ui::SliderRow> &row : std::as_const(rows)) {
            QVERIFY(row);
            if (!row->isVisible() || !row->isEnabled())
                continue;
            const QString name = pk::test::widgetName(row);
            pk::test::scrollTo(row);
            QVERIFY2(xinput::click(row, QPoint(row->width() - 12, row->height() / 2)), qPrintable(name));
            QPointer<QLineEdit> editor;
            QTRY_VERIFY2((editor = row->findChild<QLineEdit *>()) != nullptr && editor->hasFocus(), qPrintable(name));
            QVERIFY2(pk::test::tabsAndShortcutKeys() && pk::test::settle(window), qPrintable(name));

            QVERIFY2(editor && editor->hasFocus(), qPrintable(name));
            QVERIFY2(w->currentModule()->id() == module, qPrintable(name));
            QVERIFY2(pk::test::allMarksInFile(w.catalogPath()) == before, qPrintable(name));
            // Closed without taking the typed keys.
            QVERIFY(xinput::key(QStringLiteral("Escape")));
            QTRY_VERIFY2(!editor, qPrintable(name));
        }
        QVERIFY(pk::test::settle(window));
        QCOMPARE(pk::test::allMarksInFile(w.catalogPath()), before);
        QCOMPARE(w->currentModule()->id(), module);
    }
};

PK_TEST_CLASS(TestTextFieldSweep)
#include "tst_textfieldsweep.moc"
