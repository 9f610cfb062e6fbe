// The Library's single-photo view: the active photo large, optional lines of
// file or exposure information over it, the arrow keys to step through the
// photo list and Escape to go back to the grid.
#pragma once

#include "catalog/catalogtypes.h"

#include <QStringList>
#include <QWidget>

namespace pk::ui {

class ImagePresenter;
class ImageView;
class LibraryCore;

// Shows the core's active photo in an ImageView ("loupeImageView") through
// its own ImagePresenter and the core's PhotoImageHub. Inactive after
// construction: while inactive it ignores changes of the active photo and of
// the list and keeps what it shows; setActive(true) reloads at once. A
// context change clears the shown photo first, so nothing of the previous
// catalog stays on screen. On each reload the standard previews of the rows
// after, before and two after the shown one are requested ahead of the keys.
// A photo whose file the catalog marks missing gets the note "The file of
// this photo cannot be found:" and its path, as the view's placeholder while
// it has no picture, else as the first info lines over the stored picture.
// The core is not owned. GUI thread only.
class LoupeView : public QWidget
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    explicit LoupeView(LibraryCore *core, QWidget *parent = nullptr);
    ~LoupeView() override;

    void setActive(bool on);
    bool isActive() const { return m_active; }
    // What the info overlay shows: nothing, the file name, capture time and
    // pixel size, or the exposure and camera.
    enum InfoMode : int { NoInfo = 0, FileInfo = 1, ExposureInfo = 2 };
    // The mode a stored or cycled number names: below 0 gives NoInfo, above 2
    // gives ExposureInfo.
    static constexpr InfoMode infoModeFromNumber(int number)
    {
        return number <= NoInfo ? NoInfo : number >= ExposureInfo ? ExposureInfo : InfoMode(number);
    }
    // Takes the mode's number (see infoModeFromNumber). Applied at once.
    void setInfoMode(int mode);
    int infoMode() const { return m_infoMode; }

    ImageView *imageView() const { return m_view; }
    ImagePresenter *presenter() const { return m_presenter; }
    // The lines last handed to the image view.
    QStringList infoLines() const { return m_infoLines; }

    // The capture time as the camera's wall clock in the default locale's
    // long format, without any zone.
    static QString captureTimeText(const QDateTime &captureTime);

Q_SIGNALS:
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void updateInfo();
    void showLines();

    LibraryCore *m_core = nullptr;
    ImageView *m_view = nullptr;
    ImagePresenter *m_presenter = nullptr;
    bool m_active = false;
    InfoMode m_infoMode = NoInfo;
    QStringList m_infoLines;
    QStringList m_modeLines;
    QString m_note;
};

} // namespace pk::ui
