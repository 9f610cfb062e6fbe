// The strip of thumbnails under every module: a one-line header with the
// source, the photo count and the quick filters, over a photo grid in
// filmstrip mode.
#pragma once

#include "ui/shell/imodule.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QToolButton;

namespace pk::services {
class PhotoListModel;
class SelectionModel;
class Workspace;
} // namespace pk::services

namespace pk::ui {

class CatalogReader;
class ElidedLabel;
class LibraryQuery;
class PhotoGridView;
class RatingEdit;
class SwitchButton;

// Shows the window's photo list model and follows the workspace's selection.
// Its quick filters read and write the model's LibraryQuery, the one the
// Library's filter bar edits, so both always show the same filter state.
// setContext replaces every binding; a context without workspace or model
// leaves the strip unbound ("No catalog open", the filter controls
// disabled). Objects destroyed while bound count as absent. The grid's own
// signals are not connected: clicks and keys change the shared selection
// only. GUI thread only.
//
// The header's count of the source without the filter is one catalog count,
// computed at the first header refresh that needs it after the list, the
// query or its settings changed; selection changes only rebuild the text.
// After setContext that count is read in the background (the strip's own
// CatalogReader), the header showing the plain count until it is ready; a
// read for a context or query the strip has left is dropped.
class FilmstripWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FilmstripWidget(QWidget *parent = nullptr);
    ~FilmstripWidget() override;

    void setContext(const ModuleContext &context);

    QSize sizeHint() const override;

private:
    void invalidateTotal();
    void refreshHeader();
    // The unfiltered total, counted now or, after a switch, read in the
    // background; -1 until known.
    int unfilteredTotal();
    void applyFilterControls();

    ModuleContext m_context;
    QPointer<pk::services::Workspace> m_workspace;
    QPointer<pk::services::PhotoListModel> m_model;
    QPointer<pk::services::SelectionModel> m_selection;
    QPointer<LibraryQuery> m_query;
    QList<QMetaObject::Connection> m_connections;

    ElidedLabel *m_sourceLabel = nullptr;
    QLabel *m_countLabel = nullptr;
    std::array<QToolButton *, 3> m_flagButtons{};
    RatingEdit *m_ratingEdit = nullptr;
    // Index 0 unused: the buttons are numbered by label, 1 to 5.
    std::array<QToolButton *, 6> m_labelButtons{};
    SwitchButton *m_filterSwitch = nullptr;
    PhotoGridView *m_grid = nullptr;

    CatalogReader *m_totalReader = nullptr;
    bool m_updating = false;
    int m_unfilteredTotal = -1;
    // The total of the context just bound is read in the background.
    bool m_readTotal = false;
};

} // namespace pk::ui
