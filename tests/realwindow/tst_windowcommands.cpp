// Commands of the real window reached by clicks: the Metadata panel's
// capture-time and save buttons, the Photo menu's one colour-label submenu,
// and the Print module's output file asked through the window's path prompt.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "services/workspace.h"
#include "ui/dialogs/pathprompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// Rejects every file dialog that opens while it lives, counting them: a
// chooser that bypasses the window's path prompt would otherwise wait for
// a user.
class FileDialogWatch
{
public:
    FileDialogWatch()
    {
        // Polling by timer also works while a dialog runs its own modal event loop, because timers
        // keep firing inside it. That is what lets the watch end a dialog whose caller is blocked
        // in exec().
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                // The visibility test keeps a dialog that was already rejected but not yet deleted
                // from being counted again at the next tick.
                if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible()) {
                    ++opened;
                    dialog->reject();
                }
            }
        });
        m_timer.start();
    }
    int opened = 0;

private:
    QTimer m_timer;
};

// Records path prompts for its life and answers them with a cancel.
class PromptLog
{
public:
    PromptLog()
    {
        // The handler keeps a pointer to this object, so the log has to stay in place while the
        // handler is installed, and the destructor takes it out again.
        pk::ui::setPathPromptHandler([this](pk::ui::PathKind kind, const QString &title, const QString &,
                                            const QString &) {
            // An entry is the kind as a number, a colon and the title: a kind of 2 titled Save
            // would give 2:Save. The print test matches on the leading number.
            prompts << QStringLiteral("%1:%2").arg(int(kind)).arg(title);
            return QString();
        });
    }
    ~PromptLog() { pk::ui::setPathPromptHandler({}); }
    QStringList prompts;
};

} // namespace

class TestWindowCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captureTimeButtonOpensItsDialog()
    {
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        auto *button = w.real().find<QToolButton>(QStringLiteral("metadataEditTime"));
        QVERIFY(button);
        pk::test::scrollTo(button);
        QTRY_VERIFY(button->isVisible());
        // The dialog may come through the window's dialog entry or run
        // modal on its own; either way it is seen and cancelled.
        QString shown;
        // Both the driver and the timer below write the same class name into shown, so it does not
        // matter which of them sees the dialog first.
        w.real().setDialogDriver([&shown](QDialog *dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            QVERIFY(xinput::key(QStringLiteral("Escape")));
        });
        QTimer modalWatch;
        modalWatch.setInterval(20);
        // A dialog that runs modal on its own holds up the QTRY_VERIFY below until it closes. This
        // timer still fires inside the dialog's event loop, notes the class and rejects it. It is
        // declared after shown and so destroyed before it, which keeps the captured reference
        // valid.
        QObject::connect(&modalWatch, &QTimer::timeout, [&shown] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown = QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        modalWatch.start();
        QVERIFY(xinput::click(button));
        QTRY_VERIFY(!shown.isEmpty());
        // The meta-object reports the class name with its namespaces, so the full name is
        // compared.
        QCOMPARE(shown, QStringLiteral("pk::ui::CaptureTimeDialog"));
    }

    void saveButtonWritesTheMetadata()
    {
        CatalogWindow w(0, 1);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        auto *title = w.real().find<QLineEdit>(QStringLiteral("metadata_title"));
        auto *save = w.real().find<QPushButton>(QStringLiteral("metadataSave"));
        QVERIFY(title && save);
        pk::test::scrollTo(title);
        QTRY_VERIFY(title->isVisible());
        QVERIFY(xinput::click(title));
        QTRY_VERIFY(title->hasFocus());
        QVERIFY(xinput::type(QStringLiteral("Harbour wall")));
        QVERIFY(xinput::key(QStringLiteral("Return")));
        // Waiting until the title is in the catalog file separates the two steps: the commit by
        // Return is done before the save button is clicked.
        QTRY_COMPARE(pk::test::photoColumn(w.catalogPath(), QStringLiteral("IMG_1001.dng"), QStringLiteral("title"))
                         .toString(),
                     QStringLiteral("Harbour wall"));
        pk::test::scrollTo(save);
        QTRY_VERIFY(save->isVisible());
        QVERIFY(xinput::click(save));
        // The title reaches the raw file's XMP sidecar.
        const QString sidecar = w.folder() + QStringLiteral("/IMG_1001.xmp");
        // The file is opened afresh at each poll. A sidecar that does not exist yet fails to open
        // and counts as not holding the title, so the wait simply goes on.
        const auto sidecarHolds = [&] {
            QFile file(sidecar);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Harbour wall");
        };
        QTRY_VERIFY(sidecarHolds());
    }

    void photoMenuHasOneColourLabelSubmenu()
    {
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        QMenu *photo = w->menuBar()->findChild<QMenu *>(QStringLiteral("menu.Photo"));
        QVERIFY(photo);
        // The menu bar has no child widget for an entry, so the click goes to the bar itself, at
        // the middle of the rectangle it reports for the Photo action.
        QVERIFY(xinput::click(w->menuBar(), w->menuBar()->actionGeometry(photo->menuAction()).center()));
        QTRY_VERIFY(photo->isVisible());
        QStringList submenus;
        for (QAction *a : photo->actions()) {
            // Action texts carry mnemonic markers, so Set &Colour Label is compared as Set Colour
            // Label. The text is a copy; the action keeps its marker.
            if (a->menu())
                submenus << a->text().remove(QLatin1Char('&'));
        }
        pk::test::keepScreen(QStringLiteral("photo-menu"));
        // The menu is closed before the counts are compared, because a failing comparison returns
        // at once and would leave the popup open.
        QVERIFY(xinput::key(QStringLiteral("Escape")));
        QTRY_VERIFY(!photo->isVisible());
        QCOMPARE(submenus.count(QStringLiteral("Set Colour Label")), 1);
        // A second submenu under the other spelling would escape the count above, so it is looked
        // for by name.
        QCOMPARE(submenus.count(QStringLiteral("Set Color Label")), 0);
    }

    void copySettingsShowsAmpersandsOfGroupNames()
    {
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        QStringList shown;
        w.real().setDialogDriver([&shown](QDialog *dialog) {
            // What a check box shows: "&&" is one "&", a lone "&" marks the
            // mnemonic and is not shown.
            for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
                QString text;
                const QString raw = box->text();
                for (int i = 0; i < raw.size(); ++i) {
                    // Skips the marker and takes the character after it: && gives &, and &Basic
                    // gives Basic. A & at the very end has nothing after it and is kept, which
                    // also keeps the index in range.
                    if (raw.at(i) == QLatin1Char('&') && i + 1 < raw.size())
                        ++i;
                    text += raw.at(i);
                }
                shown << text;
            }
            pk::test::keepScreen(QStringLiteral("copy-settings"));
            QVERIFY(xinput::key(QStringLiteral("Escape")));
        });
        QVERIFY(xinput::key(QStringLiteral("ctrl+shift+c")));
        QTRY_COMPARE(w.real().dialogsRun(), 1);
        // Passes only if the box text has its ampersands doubled. Undoubled, the loop above would
        // turn Treatment & B&W Mix into a text with two spaces after Treatment and BW in place of
        // B&W.
        QVERIFY2(shown.contains(QStringLiteral("Treatment & B&W Mix")), qPrintable(shown.join(QLatin1String(" | "))));
    }

    void printOutputFileAskedThroughThePathPrompt()
    {
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        // The watch and the log are both in place before the module opens, so a prompt or file
        // dialog raised on the way there is counted too.
        FileDialogWatch watch;
        PromptLog log;
        QVERIFY(xinput::key(QStringLiteral("ctrl+alt+3")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("print"));
        QAction *printToFile = nullptr;
        for (QAction *a : w->findChildren<QAction *>()) {
            // Matched by the end of the object name, so whatever comes before it does not matter.
            // If several actions match, the last one is used.
            if (a->objectName().endsWith(QLatin1String("printToFile")))
                printToFile = a;
        }
        QVERIFY(printToFile);
        QTRY_VERIFY(printToFile->isEnabled());
        // The action's slots run inside this call. A file dialog opened there with exec() would
        // block it until the watch rejects the dialog.
        printToFile->trigger();
        // Waiting for either outcome lets the two counts below tell a bypassed prompt from one
        // that was asked more than once.
        QTRY_VERIFY(!log.prompts.isEmpty() || watch.opened > 0);
        QCOMPARE(watch.opened, 0);
        QCOMPARE(log.prompts.size(), 1);
        QVERIFY(log.prompts.first().startsWith(QString::number(int(pk::ui::PathKind::SaveFile))));
    }
};

PK_TEST_CLASS(TestWindowCommands)
#include "tst_windowcommands.moc"
