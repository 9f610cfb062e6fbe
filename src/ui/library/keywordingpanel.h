// The Library's keywording section: the keywords of the target photos as
// chips, typed keywords added with completion from the catalog, and nine
// suggested keywords as one-click buttons.
#pragma once

#include "catalog/catalogtypes.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace pk::ui {

class LibraryCore;
class TagEdit;

// Follows the controller (not owned): selection, keyword and view-mode
// changes refresh 120 ms after the last of them, a context change at once
// (and forgets the recent keywords and drops text typed in the editor). A
// refresh takes the target photos as the panel's photos and reads the first
// 500 of them; a keyword that only some of them carry shows with a trailing
// "*". Every write goes through the controller's addKeywords and
// removeKeyword on the panel's photos, so what is shown is what is edited;
// the panel refreshes at once after its own writes. Text typed in the editor
// is added to the photos it was typed for when the editor loses the focus
// and as soon as the targets become other photos, before anything else
// happens to it; Tab and Shift+Tab add it as Return does and keep the focus
// in the editor. A click on a suggestion button replaces it: the button's
// keyword is added, the typed text is dropped and the focus stays. Without a catalog the panel is disabled and empty; without
// target photos the editor and the buttons are disabled. GUI thread only.
class KeywordingPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshDelayMs = 120;
    static constexpr int kMaxConsidered = 500;
    static constexpr int kSuggestionCount = 9;
    static constexpr int kMaxRecent = 50;

    explicit KeywordingPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~KeywordingPanel() override;

    TagEdit *tagEdit() const { return m_tags; }
    bool isRefreshPending() const;
    // The suggested names shown, in button order.
    QStringList suggestions() const { return m_suggestions; }
    // Keywords added through the editor, most recent first.
    QStringList recent() const { return m_recent; }

    // Recomputes the tags, the hint and the suggestions.
    void refresh();
    // The recent keywords the targets lack, then keywords that other photos
    // carry together with the active photo's first keywords, most frequent
    // first; at most nine, none of them among assigned (any case).
    void updateSuggestions(const QStringList &assigned);
    // Tags typed in the editor: paths with ">" or "|" between levels; a
    // trailing "*" is dropped, blank tags are ignored.
    void addTags(const QStringList &tags);
    // Up to 10 keyword names or synonyms starting with the trimmed text.
    QStringList keywordCompletions(const QString &text) const;

    // The width a suggestion's text is elided to in a panel this wide.
    static int suggestionTextWidth(int panelWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showSuggestions();
    // Adds the editor's typed text to the panel's photos when the targets
    // are no longer those photos.
    void keepTypedText();

    LibraryCore *m_core = nullptr;
    TagEdit *m_tags = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_empty = nullptr;
    QList<QPushButton *> m_buttons;
    QStringList m_suggestions;
    QStringList m_recent;
    pk::catalog::PhotoIds m_photos;
    bool m_keeping = false;
    QTimer *m_refreshTimer = nullptr;
};

} // namespace pk::ui
