// The Library's side-by-side view: the select on the left, a candidate on
// the right, each with its name, flag and rating, and the toolbar that walks
// candidates past the select, swaps them, promotes the candidate and links
// the two views' zoom and pan.
#pragma once

#include "catalog/catalogtypes.h"

#include <QWidget>

class QToolButton;

namespace pk::ui {

class ElidedLabel;
class FlagButtons;
class ImagePresenter;
class ImageView;
class LibraryCore;
class RatingEdit;

// While active, every change of the pair makes the Library selection exactly
// the select and the candidate, the select active; that rewrite is guarded so
// that the view does not react to its own change. Selecting another photo
// elsewhere makes it the select, keeping the candidate while it is still in
// the list. Candidates are walked in list order starting next to the given
// photo and skipping the select. Inactive after construction; becoming
// inactive leaves pair and selection as they are. The core is not owned.
// GUI thread only.
class CompareView : public QWidget
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    explicit CompareView(LibraryCore *core, QWidget *parent = nullptr);
    ~CompareView() override;

    void setActive(bool on);
    bool isActive() const { return m_active; }
    PhotoId select() const { return m_select; }
    PhotoId candidate() const { return m_candidate; }
    bool isLinked() const { return m_linked; }

    // Pane 0 is the select's, pane 1 the candidate's.
    ImageView *imageView(int pane) const;
    ImagePresenter *presenter(int pane) const;
    ElidedLabel *nameLabel(int pane) const;
    FlagButtons *flagButtons(int pane) const;
    RatingEdit *ratingEdit(int pane) const;

public Q_SLOTS:
    void setLinked(bool linked);
    void swap();
    void makeSelect();
    void nextCandidate();
    void previousCandidate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pane
    {
        ImageView *view = nullptr;
        ImagePresenter *presenter = nullptr;
        ElidedLabel *name = nullptr;
        FlagButtons *flags = nullptr;
        RatingEdit *rating = nullptr;
    };

    QWidget *buildPane(int index);
    QToolButton *addButton(QWidget *bar, const QString &name, const QString &icon, const QString &text,
                           const QString &tip);
    PhotoId neighbour(PhotoId from, int step, PhotoId exclude) const;
    // The photo after the select in the list, else the one before it.
    PhotoId nextToSelect() const;
    void choosePair();
    void applyPair();
    void followSelection();
    void reload();
    void updateHeaders();
    void setPhotoRating(PhotoId id, int rating);
    void setPhotoFlag(PhotoId id, int flag);

    LibraryCore *m_core = nullptr;
    Pane m_panes[2];
    QToolButton *m_linkButton = nullptr;
    PhotoId m_select = 0;
    PhotoId m_candidate = 0;
    bool m_active = false;
    bool m_linked = true;
    bool m_updating = false;
};

} // namespace pk::ui
