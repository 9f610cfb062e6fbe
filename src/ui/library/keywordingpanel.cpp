// The keywording section: tags over the target photos, the recent keywords,
// suggestions from keywords used together with the active photo's, and the
// completion of typed names.
#include "ui/library/keywordingpanel.h"

#include "ui/library/librarycore.h"
#include "ui/library/librarytexts.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/query.h"
#include "ui/theme/theme.h"
#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/uihelpers.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

namespace {

using pk::catalog::KeywordRecord;

// Edits the keywords of the target photos and proposes more. Core signals start a short timer
// whose refresh() reads the targets into m_photos, merges their keywords into tags and hands the
// names to updateSuggestions(). Edits go the other way: added tags, removed tags and suggestion
// clicks are sent to the core with m_photos, so they reach the photos on display even if the
// selection has just moved. For the same reason keepTypedText() commits unfinished text before
// m_photos is replaced by other targets.
constexpr int kCompletionLimit = 10;
constexpr int kRecentSuggestions = 3;
// The co-occurrence search: the active photo's first keywords, the first
// photos of each, and a cap on the photos read in all.
constexpr int kCoKeywords = 3;
constexpr int kCoPhotosPerKeyword = 16;
// Three keywords with 16 photos each could mean 48 visits; the cap ends them at 40, which leaves 8
// for the third keyword.
constexpr int kCoPhotosInAll = 40;
constexpr int kButtonHeight = 22;

// The asterisk is only a display mark that refresh() appends, so it has to go before a tag is
// passed to the core: "Dog*" becomes "Dog".
QString withoutTrailingStars(QString tag)
{
    while (tag.endsWith(QLatin1Char('*')))
        tag.chop(1);
    return tag;
}

// The keyword a tag path ends in: its last non-empty level.
QString leafOf(const QString &tag)
{
    QString path = tag;
    // Both characters separate levels. "Animals > Dogs |" splits into "Animals", "Dogs" and an
    // empty part; the walk from the end skips the empty part and returns "Dogs".
    path.replace(QLatin1Char('>'), QLatin1Char('|'));
    const QStringList parts = path.split(QLatin1Char('|'));
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const QString level = it->trimmed();
        if (!level.isEmpty())
            return level;
    }
    // A tag of nothing but separators and blanks has no leaf; addTags() keeps it out of the recent
    // keywords.
    return QString();
}

bool containsAnyCase(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

} // namespace

KeywordingPanel::KeywordingPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);

    layout->addWidget(makeDimLabel(tr("Keyword Tags"), this));
    m_tags = new TagEdit(this);
    m_tags->setObjectName(QStringLiteral("keywordTags"));
    m_tags->setPlaceholderText(tr("Click here to add keywords"));
    m_tags->setCompletionProvider([this](const QString &text) { return keywordCompletions(text); });
    layout->addWidget(m_tags);

    m_hint = makeDimLabel(tr("An asterisk marks keywords that only some of the selected photos have."), this);
    m_hint->setObjectName(QStringLiteral("keywordHint"));
    m_hint->setWordWrap(true);
    m_hint->setFont(Theme::smallFont());
    m_hint->hide();
    layout->addWidget(m_hint);
    layout->addSpacing(4);

    layout->addWidget(makeDimLabel(tr("Keyword Suggestions"), this));
    m_empty = makeDimLabel(tr("Keywords you use will be suggested here."), this);
    m_empty->setWordWrap(true);
    m_empty->setFont(Theme::smallFont());
    layout->addWidget(m_empty);

    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    for (int i = 0; i < kSuggestionCount; ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("keywordSuggestion%1").arg(i));
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 4px; }"));
        // The ignored width hint keeps a long keyword from widening its column; the equal
        // stretches share out the width instead.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setFixedHeight(kButtonHeight);
        // The click handler reads the full keyword from here, since the button's text may be
        // elided and has its mnemonics escaped.
        button->setProperty("keyword", QString());
        grid->addWidget(button, i / 3, i % 3);
        // A click completes what is typed in the editor: the suggestion is
        // added, the half-typed word it replaces is not.
        m_tags->addSuggestionButton(button);
        connect(button, &QPushButton::clicked, this, [this, button] {
            if (!button->text().isEmpty() && !m_photos.isEmpty())
                m_core->addKeywords({button->property("keyword").toString()}, m_photos);
        });
        m_buttons.append(button);
    }
    layout->addLayout(grid);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &KeywordingPanel::refresh);

    connect(m_tags, &TagEdit::tagsAdded, this, &KeywordingPanel::addTags);
    connect(m_tags, &TagEdit::tagRemoved, this, [this](const QString &tag) {
        // A tag shown as "Dog*" is removed under its plain name, and from the whole of m_photos,
        // not just the photos considered for display.
        if (!m_photos.isEmpty())
            m_core->removeKeyword(withoutTrailingStars(tag), m_photos);
        refresh();
    });
    // For keyword changes: they do not commit the typed text at once, as a change of targets does.
    const auto later = [this] { m_refreshTimer->start(); };
    // What is being typed belongs to the photos shown; it goes to them
    // before the targets' change is shown, or typed on.
    const auto targetsMoved = [this] {
        keepTypedText();
        m_refreshTimer->start();
    };
    connect(m_core, &LibraryCore::selectionChanged, this, targetsMoved);
    connect(m_core, &LibraryCore::activeChanged, this, targetsMoved);
    connect(m_core, &LibraryCore::autoSyncChanged, this, targetsMoved);
    connect(m_core, &LibraryCore::keywordsChanged, this, later);
    connect(m_core, &LibraryCore::viewModeChanged, this, targetsMoved);
    connect(m_core, &LibraryCore::photosChanged, this,
            [this](const pk::catalog::PhotoIds &, pk::catalog::ChangeFlags what) {
                if (what.testFlag(pk::catalog::Change::Keywords))
                    m_refreshTimer->start();
            });
    connect(m_core, &LibraryCore::contextChanged, this, [this] {
        // Typed for photos of the catalog left behind: it goes nowhere.
        m_tags->input()->clear();
        // With m_photos empty, keepTypedText() returns early inside refresh(), so photo ids of the
        // former catalog are not used with the new one.
        m_photos.clear();
        m_recent.clear();
        refresh();
    });
    refresh();
}

KeywordingPanel::~KeywordingPanel()
{
    // The editor loses the focus while the children go; no keyword may
    // reach the half-destroyed panel.
    disconnect(m_tags, nullptr, this, nullptr);
}

bool KeywordingPanel::isRefreshPending() const
{
    return m_refreshTimer->isActive();
}

void KeywordingPanel::keepTypedText()
{
    // m_keeping stops a second commit when the core's signals lead back here while the first is
    // still running.
    if (m_keeping || m_tags->input()->text().trimmed().isEmpty() || m_photos.isEmpty())
        return;
    // While the targets are still the photos shown, the text can stay in the editor and be typed
    // on.
    if (m_core->catalog() && m_core->targetsAre(m_photos))
        return;
    // The panel refreshes once the targets are read again, not from addTags.
    m_keeping = true;
    // m_photos still holds the former targets here: "lake" typed for photos 1 and 2 goes to them
    // although photo 3 is now selected.
    m_tags->commitText();
    m_keeping = false;
}

void KeywordingPanel::refresh()
{
    // A direct call does the work of a waiting one, so the timer need not fire as well.
    m_refreshTimer->stop();
    // This has to precede the assignment to m_photos, or the typed text would go to the new
    // targets.
    keepTypedText();
    pk::catalog::Catalog *catalog = m_core->catalog();
    m_photos = catalog ? m_core->targetPhotos() : pk::catalog::PhotoIds();
    // Only the displayed tags and their counts are limited to the first kMaxConsidered photos;
    // edits still use all of m_photos.
    const pk::catalog::PhotoIds targets = m_photos.mid(0, kMaxConsidered);
    const int n = int(targets.size());
    setEnabled(catalog != nullptr);
    m_tags->setEnabled(catalog && n > 0);

    QStringList assigned;
    QStringList tags;
    bool partial = false;
    if (catalog && n > 0) {
        // Per name, the photos that carry a keyword of that name; QMap walks
        // the names in case-sensitive order.
        QMap<QString, int> counts;
        for (pk::catalog::PhotoId photo : targets) {
            // The set counts a name once per photo even if two keywords share it. Without it, one
            // photo with two keywords "Paris" and another with none would give 2 for two photos,
            // and "Paris" would pass as common to both.
            QSet<QString> names;
            for (const KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false))
                names.insert(keyword.name);
            for (const QString &name : std::as_const(names))
                ++counts[name];
        }
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            assigned << it.key();
            // With three photos, a name counted 3 times is shown plain and one counted twice gets
            // the asterisk and brings up the hint. The assigned list takes both without the mark,
            // because suggestions are compared with bare names.
            if (it.value() == n) {
                tags << it.key();
            } else {
                tags << it.key() + QLatin1Char('*');
                partial = true;
            }
        }
    }

    // Text being typed stays while the same tags would be shown again.
    if (!(m_tags->input()->hasFocus() && tags == m_tags->tags()))
        m_tags->setTags(tags);
    m_hint->setVisible(partial);
    updateSuggestions(assigned);
}

// Recent keywords come first, then keywords found on photos that share one with the active photo,
// the most frequent first.
void KeywordingPanel::updateSuggestions(const QStringList &assigned)
{
    QStringList list;
    const auto take = [&list, &assigned](const QString &name) {
        if (!name.isEmpty() && !containsAnyCase(list, name) && !containsAnyCase(assigned, name))
            list << name;
    };

    pk::catalog::Catalog *catalog = m_core->catalog();
    if (catalog) {
        for (const QString &name : std::as_const(m_recent)) {
            // The limit is on names taken, not names looked at: a recent keyword that is already
            // assigned uses up none of the three places.
            if (list.size() >= kRecentSuggestions)
                break;
            take(name);
        }

        const pk::catalog::PhotoId active = m_core->activePhoto();
        if (active != 0) {
            QHash<QString, int> counts;
            int visited = 0;
            const QList<KeywordRecord> own = catalog->keywordsForPhoto(active, false).mid(0, kCoKeywords);
            for (const KeywordRecord &keyword : own) {
                pk::catalog::Query query;
                query.kind = pk::catalog::SourceKind::Keyword;
                query.id = keyword.id;
                query.recursive = false;
                query.sort = pk::catalog::SortKey::CaptureTime;
                query.ascending = true;
                for (pk::catalog::PhotoId photo : catalog->queryPage(query, 0, kCoPhotosPerKeyword)) {
                    // The active photo turns up under its own keywords; it is passed over before
                    // it can count towards the cap.
                    if (photo == active)
                        continue;
                    if (visited >= kCoPhotosInAll)
                        break;
                    ++visited;
                    // Names are counted once per visit, but a photo listed under two of the
                    // keywords is visited twice and adds 2 to each of its names, which ranks them
                    // higher. Names already assigned are counted too and dropped later by take().
                    QSet<QString> names;
                    for (const KeywordRecord &other : catalog->keywordsForPhoto(photo, false))
                        names.insert(other.name);
                    for (const QString &name : std::as_const(names))
                        ++counts[name];
                }
            }
            QList<QPair<QString, int>> ranked;
            ranked.reserve(counts.size());
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                ranked.append({it.key(), it.value()});
            // QHash has no dependable order, so equal counts are settled by name to keep the
            // buttons from changing places between refreshes. Counts of lake 3, boat 3 and sky 5
            // give sky, boat, lake.
            std::sort(ranked.begin(), ranked.end(), [](const QPair<QString, int> &a, const QPair<QString, int> &b) {
                if (a.second != b.second)
                    return a.second > b.second;
                return a.first < b.first;
            });
            for (const QPair<QString, int> &entry : std::as_const(ranked)) {
                if (list.size() >= kSuggestionCount)
                    break;
                take(entry.first);
            }
        }
        m_suggestions = list;
    } else {
        m_suggestions.clear();
    }
    showSuggestions();
}

void KeywordingPanel::showSuggestions()
{
    const int width = suggestionTextWidth(this->width());
    const bool enabled = m_tags->isEnabled();
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons.at(i);
        // Past the end of the list value() returns an empty string, which hides the surplus
        // buttons below.
        const QString keyword = m_suggestions.value(i);
        button->setProperty("keyword", keyword);
        // Eliding comes before escaping: the other way round, the width would include the escape
        // characters and the cut could split an escaped ampersand.
        button->setText(escapeMnemonics(button->fontMetrics().elidedText(keyword, Qt::ElideRight, width)));
        button->setToolTip(keyword.isEmpty() ? QString() : tr("Add \"%1\" to the selected photos").arg(keyword));
        button->setEnabled(enabled);
        button->setVisible(!keyword.isEmpty());
    }
    m_empty->setVisible(m_suggestions.isEmpty());
}

int KeywordingPanel::suggestionTextWidth(int panelWidth)
{
    // The 20 equals the side margins (8 + 8) plus the grid's two gaps (2 + 2). A panel 260 wide
    // gives thirds of 80 and a text width of 68; one 200 wide gives 60 and so the minimum of 48. A
    // third of 61 gives 49, so there is no jump at the limit.
    const int third = (panelWidth - 20) / 3;
    return third > 60 ? third - 12 : 48;
}

void KeywordingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The texts were elided for the old width.
    showSuggestions();
}

void KeywordingPanel::addTags(const QStringList &tags)
{
    QStringList kept;
    for (const QString &tag : tags) {
        const QString text = withoutTrailingStars(tag).trimmed();
        if (!text.isEmpty())
            kept << text;
    }
    for (const QString &tag : std::as_const(kept)) {
        // The core receives the whole path, but the recent list keeps just the last level, since
        // suggestions are matched against plain keyword names.
        const QString leaf = leafOf(tag);
        if (leaf.isEmpty())
            continue;
        // Removing the name first moves a repeated keyword to the front instead of listing it
        // twice. Of several tags added together, the last ends up foremost.
        m_recent.removeAll(leaf);
        m_recent.prepend(leaf);
    }
    while (m_recent.size() > kMaxRecent)
        m_recent.removeLast();
    // Without photos nothing is assigned, yet the names have already joined the recent keywords.
    if (!kept.isEmpty() && !m_photos.isEmpty())
        m_core->addKeywords(kept, m_photos);
    // During keepTypedText() a refresh would replace m_photos in the middle of the commit; the
    // caller sees to the refresh.
    if (!m_keeping)
        refresh();
}

bool KeywordingPanel::focusNextPrevChild(bool next)
{
    // The editor is the panel's one field: what it holds is added and the
    // typing goes on there.
    if (tabAmongTextFields(this, next, [this](QWidget *) { m_tags->commitText(); }))
        return true;
    return QWidget::focusNextPrevChild(next);
}

QStringList KeywordingPanel::keywordCompletions(const QString &text) const
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    const QString trimmed = text.trimmed();
    // Blank text gets no completions and does not reach the catalog's search.
    if (!catalog || trimmed.isEmpty())
        return {};
    QStringList names;
    for (const KeywordRecord &keyword : catalog->searchKeywords(trimmed, kCompletionLimit))
        names << keyword.name;
    return names;
}

} // namespace pk::ui
