// Every file and folder chooser of the window program goes through the path
// prompt, so tests and scripted runs can answer it: no source under src/ui
// other than the path prompt itself opens a file dialog.
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

class TestPathPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyThePathPromptOpensFileDialogs()
    {
        const QDir ui(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../src/ui"));
        QVERIFY(ui.exists(QStringLiteral("dialogs/pathprompt.cpp")));
        const QRegularExpression dialog(QStringLiteral("\\bQFileDialog\\b"));
        QStringList offenders;
        int files = 0;
        QDirIterator it(ui.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = ui.relativeFilePath(path);
            ++files;
            if (relative.startsWith(QLatin1String("dialogs/pathprompt.")))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            if (dialog.match(QString::fromUtf8(file.readAll())).hasMatch())
                offenders << relative;
        }
        QVERIFY(files > 100);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1String(", "))));
    }
};

PK_TEST_CLASS(TestPathPrompts)
#include "tst_pathprompts.moc"
