// The theme: role table, fonts, label colours, the application's style,
// palette and style sheet, the themed images and the change notifier.
#include "testmain.h"
#include "colorcontrast.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_p.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

using namespace pk::ui;

namespace {

// Counts its paint events, to see the theme change reach it.
class PaintCounter : public QWidget
{
public:
    // Public so that a test can read the count before and after a theme change.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Gives the image paths named by url(...) in the sheet, each once, in order of first use. A sheet
// with url(a.png), url(b.png) and url(a.png) gives a.png and b.png. A path runs to the first
// closing bracket, and quotes would be kept as part of it.
QStringList imagePaths(const QString &sheet)
{
    QStringList paths;
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(1);
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // The old state is read in the initialisers, before the body overwrites the variable. Only the
    // pointer to the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // An unset variable and one set to nothing both read back as an empty value, so the flag
        // decides between restoring and removing it.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme belongs to the whole application, so the dark one is put back whichever test ran
    // last.
    void cleanupTestCase() { Theme::apply(*qApp, false); }

    // The role numbers are written out on purpose: a role inserted or moved in the table shifts
    // the ones after it, and these rows then fail. Colours are spelled with the alpha first, as
    // #aarrggbb.
    void roleTable_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("light");
        QTest::newRow("first row, window") << 0 << "window" << "#ff2b2b2b" << "#fff0f0f0";
        QTest::newRow("panelHeader") << 2 << "panelHeader" << "#ff3d3d3d" << "#ffd6d6d6";
        QTest::newRow("canvas") << 3 << "canvas" << "#ff5e5e5e" << "#ff9a9a9a";
        QTest::newRow("textDisabled") << 8 << "textDisabled" << "#ff6a6a6a" << "#ffa0a0a0";
        QTest::newRow("selection") << 11 << "selection" << "#ff2c68a0" << "#ffa9cff2";
        QTest::newRow("gridCellActive") << 20 << "gridCellActive" << "#ff9c9c9c" << "#ffffffff";
        QTest::newRow("labelYellow differs by theme") << 22 << "labelYellow" << "#ffe3c52d"
                                                      << "#ffdcb81a";
        QTest::newRow("histogramBackground") << 29 << "histogramBackground" << "#ff1e1e1e"
                                             << "#ff2a2a2a";
        QTest::newRow("sliderHandle") << 35 << "sliderHandle" << "#ffcfcfcf" << "#ff4a4a4a";
        QTest::newRow("toastBackground keeps alpha f0") << 39 << "toastBackground" << "#f0141414"
                                                        << "#f0323232";
        QTest::newRow("toastText") << 40 << "toastText" << "#fff2f2f2" << "#fff2f2f2";
        QTest::newRow("last row, gridCellMark") << 41 << "gridCellMark" << "#ff3a3a3a" << "#ff3a3a3a";
    }
    void roleTable()
    {
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, dark);
        QFETCH(QString, light);
        // The test data carries roles as plain integers, which are turned back into the enum here.
        const auto r = Theme::ColorRole(role);
        // Wrapping the returned characters makes this compare the text and not the address.
        QCOMPARE(QLatin1String(Theme::roleName(r)), name);
        QCOMPARE(Theme::colorFor(r, false).name(QColor::HexArgb), dark);
        // The second argument picks the light theme, so both columns are checked whichever theme
        // is applied at the moment.
        QCOMPARE(Theme::colorFor(r, true).name(QColor::HexArgb), light);
    }

    void rolesOutsideTheTableAreInvalid_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("-1") << -1;
        // The table's last role is 41, so 42 is the first number past its end; with -1 both
        // borders are covered.
        QTest::newRow("42") << 42;
        QTest::newRow("1000") << 1000;
    }
    void rolesOutsideTheTableAreInvalid()
    {
        QFETCH(int, role);
        // An out-of-range role gives an invalid colour and an empty name instead of reading past
        // the table. Callers can test for it with isValid().
        QVERIFY(!Theme::color(Theme::ColorRole(role)).isValid());
        QVERIFY(!Theme::colorFor(Theme::ColorRole(role), true).isValid());
        QCOMPARE(QLatin1String(Theme::roleName(Theme::ColorRole(role))), QLatin1String(""));
    }

    void onlyToastBackgroundIsTranslucent()
    {
        for (int role = 0; role < Theme::kRoleCount; ++role) {
            for (bool light : {false, true}) {
                const int alpha = Theme::colorFor(Theme::ColorRole(role), light).alpha();
                // 0xf0 is 240 of 255, about 94% opaque. A new role with any other alpha fails here
                // unless this line is changed with it.
                QCOMPARE(alpha, role == Theme::toastBackground ? 0xf0 : 0xff);
            }
        }
    }

    // Marks on the photo grid's cells (stars, pick flags) stand out at 3:1 or
    // more against each cell shade: a cell of lightness 128 or less takes the
    // star and pick colours, a lighter cell the cell-mark colour.
    void gridMarksContrast_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("cell");
        // The pairs are kept with their real role type and become integers only when the rows are
        // added, as the test columns need.
        const struct
        {
            const char *name;
            bool light;
            Theme::ColorRole mark;
            Theme::ColorRole cell;
        } pairs[] = {
            {"dark, star on cell", false, Theme::star, Theme::gridCell},
            {"dark, star on selected cell", false, Theme::star, Theme::gridCellSelected},
            {"dark, pick on cell", false, Theme::flagPick, Theme::gridCell},
            {"dark, pick on selected cell", false, Theme::flagPick, Theme::gridCellSelected},
            {"dark, mark on active cell", false, Theme::gridCellMark, Theme::gridCellActive},
            {"light, mark on cell", true, Theme::gridCellMark, Theme::gridCell},
            {"light, mark on selected cell", true, Theme::gridCellMark, Theme::gridCellSelected},
            {"light, mark on active cell", true, Theme::gridCellMark, Theme::gridCellActive},
        };
        for (const auto &pair : pairs)
            QTest::newRow(pair.name) << pair.light << int(pair.mark) << int(pair.cell);
    }
    void gridMarksContrast()
    {
        QFETCH(bool, light);
        QFETCH(int, mark);
        QFETCH(int, cell);
        // The lightness decides which mark belongs on the cell. The dark theme's active cell is
        // #9c9c9c, lightness 156, which is over 128 and so takes the cell-mark colour although the
        // theme is dark.
        const QColor cellColor = Theme::colorFor(Theme::ColorRole(cell), light);
        // The pair is the one the grid paints: the cell-mark colour exactly on light cells.
        QCOMPARE(mark == Theme::gridCellMark, cellColor.lightness() > 128);
        const double ratio = pk::test::contrastRatio(Theme::colorFor(Theme::ColorRole(mark), light), cellColor);
        // A failing pair prints its ratio with two decimals, which shows how far the colour has to
        // move.
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // The dark theme paints its active cells' marks as it always did, in the
    // grid background's colour.
    void darkCellMarkIsTheGridBackground()
    {
        // Together with the role table, which gives gridCellMark as #3a3a3a, this ties the dark
        // grid background to the same value: changing one means changing the other.
        QCOMPARE(Theme::colorFor(Theme::gridCellMark, false), Theme::colorFor(Theme::gridBackground, false));
    }

    // Labels 1 to 5 have a colour; a role of -1 marks the rows where none is expected. The numbers
    // just outside, 0, 6 and -1, must all give the name "None".
    void labels_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("0 is no label") << 0 << -1 << "None";
        QTest::newRow("1 red") << 1 << int(Theme::labelRed) << "Red";
        QTest::newRow("2 yellow") << 2 << int(Theme::labelYellow) << "Yellow";
        QTest::newRow("3 green") << 3 << int(Theme::labelGreen) << "Green";
        QTest::newRow("4 blue") << 4 << int(Theme::labelBlue) << "Blue";
        QTest::newRow("5 purple") << 5 << int(Theme::labelPurple) << "Purple";
        QTest::newRow("6 is no label") << 6 << -1 << "None";
        QTest::newRow("-1 is no label") << -1 << -1 << "None";
    }
    void labels()
    {
        QFETCH(int, label);
        QFETCH(int, role);
        QFETCH(QString, name);
        QCOMPARE(Theme::labelName(label), name);
        // The colour is compared with color(), which follows the applied theme, so the test holds
        // in the dark and the light one.
        if (role < 0)
            QVERIFY(!Theme::labelColor(label).isValid());
        else
            QCOMPARE(Theme::labelColor(label), Theme::color(Theme::ColorRole(role)));
    }

    void fonts()
    {
        const QFont base = Theme::font();
        // QFont::family() returns the family that was asked for, not the one the system found for
        // it, so this holds on machines without the font.
        QCOMPARE(base.family(), QStringLiteral("Segoe UI"));
        QCOMPARE(base.pointSizeF(), 9.0);
        QVERIFY(!base.italic());
        // Weight 600 is Qt's DemiBold, one step below Bold at 700.
        QCOMPARE(Theme::boldFont().weight(), QFont::Weight(600));
        QCOMPARE(Theme::boldFont().pointSizeF(), 9.0);
        QCOMPARE(Theme::smallFont().pointSizeF(), 8.0);
        QCOMPARE(Theme::smallFont().family(), base.family());
    }

    void applyDarkSetsStylePaletteAndSheet()
    {
        // The spy has to be listening before the theme is applied, since the signal is sent during
        // that call.
        QSignalSpy changed(Theme::notifier(), &ThemeNotifier::changed);
        Theme::apply(*qApp, false);
        // Style, palette, font and sheet all change, but listeners are told once per call.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!Theme::isLight());
        // With a style sheet set, the application's style is the sheet's
        // wrapper around the base style; without it the base shows.
        const QString sheetText = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        QCOMPARE(qApp->style()->name().toLower(), QStringLiteral("fusion"));
        // The sheet is put back before going on, because the checks further down read it from the
        // application.
        qApp->setStyleSheet(sheetText);
        QCOMPARE(QApplication::font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(QApplication::font().pointSizeF(), 9.0);

        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Window), QColor(0x2b, 0x2b, 0x2b));
        // Active and inactive windows share their colours, so a window does not change shade when
        // it loses the focus.
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Base), QColor(0x1f, 0x1f, 0x1f));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(0x2c, 0x68, 0xa0));
        QCOMPARE(palette.color(QPalette::Active, QPalette::PlaceholderText), QColor(0x6a, 0x6a, 0x6a));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Shadow), QColor(0x1c, 0x1c, 0x1c));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x6a, 0x6a, 0x6a));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(0x6a, 0x6a, 0x6a));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x6a, 0x6a, 0x6a));
        // Disabled roles not listed keep the colour of group All.
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Window), QColor(0x2b, 0x2b, 0x2b));

        const QString sheet = qApp->styleSheet();
        QCOMPARE(sheet, Theme::styleSheet(false));
        // The sheet names only the plain image files. The @2x twin is picked by Qt from the file
        // name on dense screens, so no '@' belongs in the text.
        QVERIFY(!sheet.contains(QLatin1Char('@')));
        QVERIFY(sheet.startsWith(QLatin1Char('\n')));
        QVERIFY(sheet.contains(QStringLiteral("QMenuBar { background-color: #3d3d3d; border-bottom: 1px solid #1c1c1c; }")));
        // This is the rule that answers to the "dim" property set on labels; the quoted "true"
        // matches a boolean property.
        QVERIFY(sheet.contains(QStringLiteral("QLabel[dim=\"true\"] { color: #9c9c9c; }")));

        const QStringList paths = imagePaths(sheet);
        // Four different files, however often the sheet refers to each, since the helper drops
        // repeats.
        QCOMPARE(paths.size(), 4);
        // The expected files with their side in pixels. A name is built from the theme's letter,
        // the drawing and the colour role, so the same check mark exists once per colour.
        const QMap<QString, int> sizes{{QStringLiteral("d-check-text.png"), 16},
                                       {QStringLiteral("d-check-accentText.png"), 13},
                                       {QStringLiteral("d-chevron-up-textDim.png"), 10},
                                       {QStringLiteral("d-chevron-down-textDim.png"), 12}};
        QString checkText;
        QString checkAccent;
        for (const QString &path : paths) {
            const QString name = QFileInfo(path).fileName();
            QVERIFY2(sizes.contains(name), qPrintable(name));
            const int size = sizes.value(name);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QString twice = path;
            // Only the ending is replaced, so the twin lies in the same folder under the same base
            // name.
            twice.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
            QVERIFY2(QFileInfo::exists(twice), qPrintable(twice));
            QCOMPARE(QImage(path).size(), QSize(size, size));
            // The twin has double the side: 32 pixels for the 16 pixel check mark, 26 for the 13
            // pixel one.
            QCOMPARE(QImage(twice).size(), QSize(2 * size, 2 * size));
            if (name == QStringLiteral("d-check-text.png"))
                checkText = path;
            if (name == QStringLiteral("d-check-accentText.png"))
                checkAccent = path;
        }
        // The check mark in the colour of text really is drawn in that colour.
        QVERIFY(pk::test::holdsColor(QImage(checkText), QColor(0xd6, 0xd6, 0xd6)));
        // accentText is white in the dark theme, unlike text, so the two check marks show that the
        // colour comes from the role.
        QVERIFY(pk::test::holdsColor(QImage(checkAccent), QColor(0xff, 0xff, 0xff)));
        QVERIFY(QFileInfo(paths[0]).absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/pk-theme-")));
    }

    void applyingAgainRendersNothingAnew()
    {
        Theme::apply(*qApp, false);
        const QStringList paths = imagePaths(qApp->styleSheet());
        QCOMPARE(paths.size(), 4);
        // A date long past serves as a marker: an image written again would carry the present
        // time. Whole seconds in UTC keep file system precision and the local time zone out of the
        // comparison.
        const QDateTime old(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC);
        for (const QString &path : paths) {
            QFile file(path);
            // setFileTime() works only on an open file. ReadWrite keeps the content, where
            // WriteOnly alone would empty it.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QSignalSpy changed(Theme::notifier(), &ThemeNotifier::changed);
        Theme::apply(*qApp, false);
        // Listeners are told even when the theme stays the same and the images are reused.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(imagePaths(qApp->styleSheet()), paths);
        for (const QString &path : paths)
            QCOMPARE(QFileInfo(path).lastModified().toUTC(), old);
    }

    void lightThenDarkLeavesBothSets()
    {
        Theme::apply(*qApp, true);
        QVERIFY(Theme::isLight());
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xf0, 0xf0, 0xf0));
        // color() follows the theme applied last, and the palette must agree with it.
        QCOMPARE(Theme::color(Theme::window), QColor(0xf0, 0xf0, 0xf0));
        const QStringList light = imagePaths(qApp->styleSheet());
        QCOMPARE(light.size(), 4);
        QVERIFY(QFileInfo(light.first()).fileName().startsWith(QStringLiteral("l-")));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QMainWindow, QDialog { background-color: #f0f0f0; }")));

        Theme::apply(*qApp, false);
        QCOMPARE(Theme::color(Theme::window), QColor(0x2b, 0x2b, 0x2b));
        const QStringList dark = imagePaths(qApp->styleSheet());
        // The dark set must not replace the light one: a switch back can then reuse the files. The
        // "l-" and "d-" prefixes keep the names apart in the one folder.
        for (const QString &path : light + dark) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            // replace() changes the string it is called on, so a copy is made and the path itself
            // stays as it is.
            QVERIFY(QFileInfo::exists(QString(path).replace(QStringLiteral(".png"), QStringLiteral("@2x.png"))));
        }
        QCOMPARE(QFileInfo(light.first()).absolutePath(), QFileInfo(dark.first()).absolutePath());
    }

    void themedImageNamesFollowThePattern()
    {
        const QString path = Theme::themedImagePath(QStringLiteral("star"), Theme::star, true, 14);
        // The first "star" is the drawing and the second the name of the colour role. The theme is
        // passed in, so a light image can be asked for while the dark theme is applied.
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("l-star-star.png"));
        QCOMPARE(QImage(path).size(), QSize(14, 14));
        QVERIFY(pk::test::holdsColor(QImage(path), QColor(0x3a, 0x3a, 0x3a)));
    }

    void imagesFallBackToTheCacheFolder()
    {
        // A temporary location below a plain file can hold no folder.
        QTemporaryDir scratch;
        // The path of a plain file. Any path below it fails to be created, even for a user who may
        // write everywhere, which plain permissions would not ensure.
        const QString blocker = scratch.filePath(QStringLiteral("file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The image folder is remembered once chosen. Without this release the changed TMPDIR
        // would have no effect and the old folder would be used.
        Theme::detail::releaseImageFolder();
        {
            // On Unix, QDir::tempPath() reads TMPDIR at the time of the call. The old value comes
            // back at the closing brace.
            ScopedEnv tmp("TMPDIR", QFile::encodeName(blocker + QStringLiteral("/tmp")));
            const QString path = Theme::themedImagePath(QStringLiteral("check"), Theme::text, false, 16);
            const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            QVERIFY(!cache.isEmpty());
            QCOMPARE(QFileInfo(path).absolutePath(), cache + QStringLiteral("/theme"));
            QVERIFY(QFileInfo::exists(path));
            // The cache folder lies under the test's own root, so the run writes nothing to the
            // user's real cache.
            QVERIFY(path.startsWith(pk::test::windowTestRoot()));
            QVERIFY(!imagePaths(Theme::styleSheet(false)).isEmpty());
        }
        // The cache folder is now the remembered one, so it too has to be released before the case
        // where both places fail.
        Theme::detail::releaseImageFolder();
        {
            ScopedEnv tmp("TMPDIR", QFile::encodeName(blocker + QStringLiteral("/tmp")));
            // On Linux the cache location is taken from XDG_CACHE_HOME, so with both variables
            // pointing below the plain file no folder is left to write to.
            ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(blocker + QStringLiteral("/cache")));
            // With nowhere to write, the path is empty and not that of a missing file, so callers
            // can check it with isEmpty().
            QCOMPARE(Theme::themedImagePath(QStringLiteral("check"), Theme::text, false, 16), QString());
            const QString sheet = Theme::styleSheet(false);
            // A sheet without images must still be valid: each image becomes "none" while the
            // arrows keep their width and height, so the layout does not move.
            QVERIFY(!sheet.contains(QStringLiteral("url(")));
            QVERIFY(!sheet.contains(QLatin1Char('@')));
            QVERIFY(sheet.contains(QStringLiteral("QMenu::indicator:checked { image: none; }")));
            QVERIFY(sheet.contains(QStringLiteral("QAbstractSpinBox::up-arrow { image: none; width: 10px; height: 10px; }")));
            QVERIFY(!QFileInfo::exists(blocker + QStringLiteral("/cache")));
        }
        // Back to a temporary folder for the tests that follow.
        Theme::detail::releaseImageFolder();
        // Both variables are restored by now, so a fresh choice of folder must land in the
        // temporary one again.
        const QString path = Theme::themedImagePath(QStringLiteral("check"), Theme::text, false, 16);
        QVERIFY(QFileInfo(path).absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/pk-theme-")));
    }

    void repaintOnChangeReachesLiveWidgetsOnly()
    {
        // A null widget is accepted and does nothing.
        Theme::repaintOnChange(nullptr);
        PaintCounter widget;
        Theme::repaintOnChange(&widget);
        widget.resize(40, 20);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(widget.paints > 0);
        // Counted only after the first paint has come, since a late first paint could otherwise
        // pass for the one caused by the theme.
        const int before = widget.paints;
        Theme::apply(*qApp, false);
        // Repaints are delivered by the event loop, so the count is polled instead of read right
        // after the call.
        QTRY_VERIFY(widget.paints > before);

        // Deleted while still registered: the link to the notifier has to end with the widget,
        // without the owner undoing it.
        auto *gone = new QWidget;
        Theme::repaintOnChange(gone);
        delete gone;
        // A destroyed widget must not be reached (the sanitizer would see it).
        Theme::apply(*qApp, false);
        // Delivers what the change may have queued, so that a late call to the deleted widget
        // would happen inside this test.
        QCoreApplication::processEvents();
    }
};

PK_TEST_CLASS(TestTheme)
#include "tst_theme.moc"
