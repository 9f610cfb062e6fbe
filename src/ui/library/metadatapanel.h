// The Library's metadata section: file, descriptive and capture data of the
// target photos in a two-column form, with in-place editing.
#pragma once

#include "catalog/catalogtypes.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace pk::catalog {
struct PhotoRecord;
}

namespace pk::ui {

class ColorLabelPicker;
class ElidedLabel;
class LibraryCore;
class RatingEdit;

// Shows the common value of each row over the first 500 target photos
// ("<mixed>" where they differ) and writes edits through the Library
// controller to the photos shown: the targets of the last refresh. Text the
// user is typing survives refreshes set off by changes made elsewhere; it is
// written to the photos it was typed for when its field loses the focus or
// Return is pressed, and as soon as the targets become other photos, before
// they are shown. Tab and Shift+Tab move among the text fields only.
// Selection and change signals are coalesced by a 60 ms timer; a context
// change refreshes at once. GUI thread only.
class MetadataPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxShown = 500;
    static constexpr int kRefreshDelayMs = 60;

    explicit MetadataPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~MetadataPanel() override;

    void refresh();
    // Writes the edited field of the row key ("fileName", "title",
    // "caption", "copyright" or "creator").
    void commitField(const QString &key);
    bool isRefreshPending() const;

    // The value label of a display row, by key ("folder" ... "status").
    ElidedLabel *valueLabel(const QString &key) const { return m_values.value(key); }

    // The formatters of the rows, one photo each.
    static QString cameraText(const QString &make, const QString &model);
    static QString exposureSummary(double exposureTime, double aperture, double focalLength);
    static QString gpsText(bool hasGps, double latitude, double longitude);
    static QString captureTimeText(const QDateTime &time);
    // w x h, or h x w for a crop turned by 90 or 270 degrees.
    static QString croppedSizeText(int width, int height, bool cropEnabled, double left, double top, double right,
                                   double bottom, int orientation);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    // Writes typed text to the photos shown when the targets are no longer
    // those photos.
    void keepTypedText();
    QLineEdit *addLineRow(const QString &label, const QString &key);
    ElidedLabel *addValueRow(const QString &label, const QString &key);
    void addRow(const QString &label, QWidget *value, Qt::Alignment labelAlignment = Qt::AlignRight | Qt::AlignVCenter);
    QString croppedText(const pk::catalog::PhotoRecord &record) const;
    // Controller commands this panel starts.
    void setMetadataText(const QString &key, const QString &value);
    void editCaptureTime();
    void saveMetadataToFile();

    LibraryCore *m_core = nullptr;
    QHash<QString, QLineEdit *> m_editors;
    QHash<QString, ElidedLabel *> m_values;
    QHash<QString, QString> m_shown;
    pk::catalog::PhotoIds m_photos;
    QPlainTextEdit *m_caption = nullptr;
    RatingEdit *m_rating = nullptr;
    ColorLabelPicker *m_label = nullptr;
    QToolButton *m_editTime = nullptr;
    QPushButton *m_save = nullptr;
    QTimer *m_refreshTimer = nullptr;
    bool m_updating = false;
};

} // namespace pk::ui
