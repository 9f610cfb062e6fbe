// The panel column: registration, solo mode, the header menu, saved state
// matched by state key, bad saved bytes and deleted sections.
#include "testmain.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/panelsection_p.h"

#include <QApplication>
#include <QDataStream>
#include <QMenu>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace pk::ui;

namespace {

// A shown column of sections with 300-pixel tall contents.
struct Column
{
    // The column keeps its own list of sections; the second list here holds the same pointers in
    // title order, so that tests can reach a section by index. A test that deletes a section has
    // to take it out of this list too.
    PanelColumn column;
    QList<PanelSection *> sections;
    explicit Column(const QStringList &titles)
    {
        for (const QString &title : titles) {
            auto *section = new PanelSection(title);
            auto *content = new QWidget;
            // Three sections need at least 900 pixels against a column height of 400, which gives
            // the scroll test a range to move in.
            content->setFixedHeight(300);
            section->setContent(content);
            column.addSection(section);
            sections.append(section);
        }
        column.resize(280, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
    }
    QList<bool> collapsed() const
    {
        QList<bool> out;
        for (const PanelSection *s : sections)
            out.append(s->isCollapsed());
        return out;
    }
};

// Runs the header menu of a section and picks the entry with the text (none
// for an empty text), after handing the open menu to inspect.
void chooseFromMenu(PanelSection *section, const QString &entry,
                    const std::function<void(QMenu *)> &inspect = {})
{
    // The menu is expected to run its own event loop inside sendEvent. The timer is therefore
    // started first and fires while the menu is open, and the captured locals are still alive
    // then. A QVERIFY that fails in the lambda leaves only the lambda, so this flag carries the
    // result to the outer check.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        seen = true;
        if (inspect)
            inspect(menu);
        for (QAction *action : menu->actions())
            if (!entry.isEmpty() && action->text() == entry)
                action->trigger();
        // Without this the menu would stay open and sendEvent would not return, above all when no
        // entry was chosen.
        menu->close();
    });
    QWidget *header = section->header();
    const QPoint local(30, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, header->mapToGlobal(local));
    QApplication::sendEvent(header, &event);
    QVERIFY(seen);
}

// Returns null if no entry has exactly this text. The callers here use the result directly, so
// they must name entries that exist.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Writes a state by hand in the order magic, solo flag, count, pairs of key and collapsed flag,
// and the scroll value if wanted. The count is passed apart from the entries so that a test can
// state a wrong one.
QByteArray stateBytes(quint32 magic, bool solo, qint32 count,
                      const QList<std::pair<QString, bool>> &entries, bool withScroll, qint32 scroll = 0)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding the same whatever default the Qt in use has.
    out.setVersion(QDataStream::Qt_6_0);
    out << magic << solo << count;
    for (const auto &[key, collapsed] : entries)
        out << key << collapsed;
    if (withScroll)
        out << scroll;
    return bytes;
}

} // namespace

class TestPanelColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    // Null sections and widgets are ignored, and so is a second add of a known section. After a
    // and c are added, index -5 is taken as the front, giving b, a, c; later index 99 is taken as
    // the end.
    void registersInOrderAndIgnoresBadInput()
    {
        PanelColumn column;
        QCOMPARE(column.sizeHint(), QSize(280, 600));
        QCOMPARE(column.minimumSizeHint(), QSize(220, 120));
        QCOMPARE(column.maximumWidth(), 480);
        auto *a = new PanelSection(QStringLiteral("A"));
        auto *b = new PanelSection(QStringLiteral("B"));
        auto *c = new PanelSection(QStringLiteral("C"));
        column.addSection(nullptr);
        column.addWidget(nullptr);
        column.addSection(a);
        column.addSection(c);
        column.insertSection(-5, b);
        column.addSection(a);
        QCOMPARE(column.sections(), (QList<PanelSection *>{b, a, c}));
        // The layout follows the list: b above a above c.
        column.resize(280, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // The layout places its widgets in a later event, so the positions are polled instead of
        // read once.
        QTRY_VERIFY(b->y() < a->y() && a->y() < c->y());
        auto *d = new PanelSection(QStringLiteral("D"));
        column.insertSection(99, d);
        QCOMPARE(column.sections().last(), d);
        QTRY_VERIFY(d->y() > c->y());
    }

    // Deleting a section from outside must take it off the column's list, or saveState would use a
    // dangling pointer. The state saved afterwards holds A and C; a column that has A alone still
    // accepts it.
    void deletedSectionLeavesTheList()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        delete c.sections.takeAt(1);
        QCOMPARE(c.column.sections().size(), 2);
        const QByteArray saved = c.column.saveState();
        PanelColumn other;
        auto *a = new PanelSection(QStringLiteral("A"));
        other.addSection(a);
        QVERIFY(other.restoreState(saved));
    }

    void saveAndRestoreMatchByKey()
    {
        Column first({QStringLiteral("Basic"), QStringLiteral("Tone"), QStringLiteral("Detail")});
        first.sections[1]->setCollapsed(true);
        // A changed title keeps the key.
        first.sections[1]->setTitle(QStringLiteral("Tone Curve"));
        const QByteArray saved = first.column.saveState();
        // QDataStream writes big-endian by default, so the magic number reads as these four
        // letters at the start of the bytes.
        QCOMPARE(saved.left(4), QByteArray("PKC1"));

        // The same titles in reverse order and one of them changed: matching by position or by
        // current title would collapse the wrong section or none. The key comes from the title
        // given at construction.
        Column second({QStringLiteral("Detail"), QStringLiteral("Tone"), QStringLiteral("Basic")});
        second.sections[0]->setTitle(QStringLiteral("Detail (changed)"));
        QSignalSpy state(&second.column, &PanelColumn::stateChanged);
        QSignalSpy solo(&second.column, &PanelColumn::soloModeChanged);
        QVERIFY(second.column.restoreState(saved));
        QCOMPARE(second.collapsed(), (QList<bool>{false, true, false}));
        // A restore is no user change and stays silent here. The solo flag is false before and
        // after, so that signal has no cause either.
        QCOMPARE(state.count(), 0);
        QCOMPARE(solo.count(), 0);
    }

    // Of the three stored entries only "B" finds a section. "Gone" has none, and "a" does not
    // match "A" because keys are compared with case. Neither makes the restore fail.
    void storedKeyWithoutSectionIsSkipped()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B")});
        const QByteArray bytes = stateBytes(PanelColumn::kStateMagic, false, 3,
                                            {{QStringLiteral("Gone"), true},
                                             {QStringLiteral("B"), true},
                                             {QStringLiteral("a"), true}},
                                            true);
        QVERIFY(c.column.restoreState(bytes));
        QCOMPARE(c.collapsed(), (QList<bool>{false, true}));
    }

    // With two sections of the same key, one stored entry serves the first and is then used up, so
    // the second keeps its own state.
    void firstSectionOfOneKeyTakesTheEntry()
    {
        Column c({QStringLiteral("Same"), QStringLiteral("Same")});
        const QByteArray bytes = stateBytes(PanelColumn::kStateMagic, false, 1,
                                            {{QStringLiteral("Same"), true}}, true);
        QVERIFY(c.column.restoreState(bytes));
        QCOMPARE(c.collapsed(), (QList<bool>{true, false}));
    }

    // The rows break a state at different depths. The fixed part is 4 + 1 + 4 = 9 bytes, so six
    // bytes end inside the count; chopping one byte from the list removes the last collapsed flag;
    // a count of 3 with two entries runs off the end.
    void badBytesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QList<std::pair<QString, bool>> entries{{QStringLiteral("A"), true},
                                                      {QStringLiteral("B"), true}};
        const QByteArray whole = stateBytes(PanelColumn::kStateMagic, true, 2, entries, true);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short") << whole.left(6);
        QTest::newRow("other magic") << stateBytes(0x5A524331, true, 2, entries, true);
        QTest::newRow("count above limit") << stateBytes(PanelColumn::kStateMagic, true, 10001, entries, true);
        QTest::newRow("negative count") << stateBytes(PanelColumn::kStateMagic, true, -1, entries, true);
        QTest::newRow("cut in list") << stateBytes(PanelColumn::kStateMagic, true, 2, entries, false).chopped(1);
        QTest::newRow("count beyond list") << stateBytes(PanelColumn::kStateMagic, true, 3, entries, false);
    }

    // The nonempty rows ask for solo mode, and their entries ask for collapsed sections. If the
    // bytes were applied while being read, some of that would show before the error, so everything
    // has to be read and checked first.
    void badBytesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        Column c({QStringLiteral("A"), QStringLiteral("B")});
        QSignalSpy solo(&c.column, &PanelColumn::soloModeChanged);
        QVERIFY(!c.column.restoreState(bytes));
        QCOMPARE(c.collapsed(), (QList<bool>{false, false}));
        QVERIFY(!c.column.isSoloMode());
        QCOMPARE(solo.count(), 0);
    }

    // The scroll value is the one part that may be missing. The two extra bytes are too few for
    // its four, and the restore still succeeds. Solo mode goes from off to on and is announced
    // once, while stateChanged stays silent.
    void bytesCutBeforeScrollStillRestore()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B")});
        QSignalSpy solo(&c.column, &PanelColumn::soloModeChanged);
        QSignalSpy state(&c.column, &PanelColumn::stateChanged);
        const QByteArray bytes = stateBytes(PanelColumn::kStateMagic, true, 2,
                                            {{QStringLiteral("A"), true}, {QStringLiteral("B"), false}},
                                            false);
        QVERIFY(c.column.restoreState(bytes + QByteArray(2, '\0')));
        QCOMPARE(c.collapsed(), (QList<bool>{true, false}));
        QVERIFY(c.column.isSoloMode());
        QCOMPARE(solo.count(), 1);
        QCOMPARE(state.count(), 0);
    }

    void scrollValueRoundTrips()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QScrollBar *bar = c.column.verticalScrollBar();
        // The bar has no range until the contents are laid out, and setting 100 before that would
        // be cut to the current maximum.
        QTRY_VERIFY(bar->maximum() > 100);
        bar->setValue(100);
        const QByteArray saved = c.column.saveState();
        bar->setValue(0);
        QVERIFY(c.column.restoreState(saved));
        QCOMPARE(bar->value(), 100);
    }

    // One column goes through the whole life of solo mode, so each step builds on the state left
    // by the one before, and the signal counts add up from the last clear().
    void soloModeRules()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QSignalSpy state(&c.column, &PanelColumn::stateChanged);
        QSignalSpy solo(&c.column, &PanelColumn::soloModeChanged);
        // Turning solo on from an expanded header solos that section.
        chooseFromMenu(c.sections[1], QStringLiteral("Solo Mode"));
        QVERIFY(c.column.isSoloMode());
        QCOMPARE(solo.count(), 1);
        QCOMPARE(c.collapsed(), (QList<bool>{true, false, true}));
        // The counting starts anew here, so that the next expected total of 1 belongs to the
        // header click alone.
        state.clear();
        // Expanding another one collapses the rest, one stateChanged.
        QTest::mouseClick(c.sections[2]->header(), Qt::LeftButton, {}, QPoint(30, 10));
        // Two sections change, C opens and B closes, but the column reports them as a single
        // change of state.
        QCOMPARE(c.collapsed(), (QList<bool>{true, true, false}));
        QCOMPARE(state.count(), 1);
        // Collapsing emits once.
        c.sections[2]->setCollapsed(true);
        QCOMPARE(state.count(), 2);
        // Expand All is disabled in solo mode.
        bool expandEnabled = true;
        bool soloChecked = false;
        // The empty entry text opens the menu, reads its entries and closes it without a choice,
        // so the count of state changes has to stay at 2.
        chooseFromMenu(c.sections[0], QString(), [&](QMenu *menu) {
            expandEnabled = actionNamed(menu, QStringLiteral("Expand All"))->isEnabled();
            soloChecked = actionNamed(menu, QStringLiteral("Solo Mode"))->isChecked();
        });
        QVERIFY(!expandEnabled);
        QVERIFY(soloChecked);
        QCOMPARE(state.count(), 2);
        // Turning solo off.
        chooseFromMenu(c.sections[0], QStringLiteral("Solo Mode"));
        QVERIFY(!c.column.isSoloMode());
        QCOMPARE(solo.count(), 2);
        QCOMPARE(solo.last().at(0).toBool(), false);
        // With solo mode off the entry is enabled again and may open several sections at once.
        chooseFromMenu(c.sections[0], QStringLiteral("Expand All"));
        QCOMPARE(c.collapsed(), (QList<bool>{false, false, false}));
        chooseFromMenu(c.sections[0], QStringLiteral("Collapse All"));
        QCOMPARE(c.collapsed(), (QList<bool>{true, true, true}));
    }

    // The menu is opened on A, which is collapsed and so cannot be the one to stay open. The first
    // expanded section, B, is kept and C is closed.
    void soloFromCollapsedHeaderOpensFirstExpanded()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        c.sections[0]->setCollapsed(true);
        chooseFromMenu(c.sections[0], QStringLiteral("Solo Mode"));
        QVERIFY(c.column.isSoloMode());
        QCOMPARE(c.collapsed(), (QList<bool>{true, false, true}));
    }

    // Solo mode allows at most one open section and does not demand one: with none expanded it is
    // turned on and announced, and nothing opens.
    void soloWithAllCollapsedOpensNone()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B")});
        for (PanelSection *s : c.sections)
            s->setCollapsed(true);
        QSignalSpy solo(&c.column, &PanelColumn::soloModeChanged);
        chooseFromMenu(c.sections[1], QStringLiteral("Solo Mode"));
        QVERIFY(c.column.isSoloMode());
        QCOMPARE(solo.count(), 1);
        QCOMPARE(c.collapsed(), (QList<bool>{true, true}));
    }

    // An Alt click closes the other sections once without turning the mode on. A null section is
    // ignored and gives no signal.
    void altClickSolosWhateverTheMode()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B")});
        QSignalSpy state(&c.column, &PanelColumn::stateChanged);
        QTest::mouseClick(c.sections[1]->header(), Qt::LeftButton, Qt::AltModifier, QPoint(30, 10));
        QCOMPARE(c.collapsed(), (QList<bool>{true, false}));
        QCOMPARE(state.count(), 1);
        QVERIFY(!c.column.isSoloMode());
        c.column.soloSection(nullptr);
        QCOMPARE(state.count(), 1);
    }

    void minimumWidthFollowsContent()
    {
        PanelColumn column;
        auto *section = new PanelSection(QStringLiteral("Wide"));
        auto *wide = new QWidget;
        wide->setMinimumWidth(300);
        section->setContent(wide);
        column.addSection(section);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // The content's minimum and the width of the scroll bar are added and kept within 220 to
        // 480. With a bar 16 wide that is 316; a content of 900 ends at 480.
        const int expected = std::clamp(300 + column.verticalScrollBar()->sizeHint().width(), 220, 480);
        QTRY_COMPARE(column.minimumWidth(), expected);
        wide->setMinimumWidth(900);
        QTRY_COMPARE(column.minimumWidth(), 480);
    }

    // Even rounds use 0 to 63 random bytes, odd rounds damage a real state behind its magic, so
    // that the reading gets past the first check. The return value is not looked at, because a
    // damaged state may still be a valid one.
    void garbageBytesNeverCrash()
    {
        Column c({QStringLiteral("A"), QStringLiteral("B")});
        const QByteArray good = c.column.saveState();
        // The fixed seed gives the same sequence in each run, so a failing round can be repeated.
        QRandomGenerator random(45);
        for (int i = 0; i < 10000; ++i) {
            QByteArray bytes;
            if (i % 2 == 0) {
                bytes.resize(random.bounded(64));
                for (char &b : bytes)
                    b = char(random.bounded(256));
            } else {
                // The right magic and then garbage, or a mangled real state.
                bytes = good;
                // The upper bound is exclusive, so 1 to 3 bytes are overwritten. The offset of 4
                // spares the magic, and the cut below keeps at least those four bytes and at most
                // the full length.
                for (int flips = random.bounded(1, 4); flips > 0; --flips)
                    bytes[4 + random.bounded(int(bytes.size()) - 4)] = char(random.bounded(256));
                bytes.truncate(random.bounded(4, int(bytes.size()) + 1));
            }
            c.column.restoreState(bytes);
        }
        QCOMPARE(c.column.sections().size(), 2);
    }
};

PK_TEST_CLASS(TestPanelColumn)
#include "tst_panelcolumn.moc"
