// The export's watermark editor: the form of one watermark beside a live
// preview drawn on a sample of the photo being exported.
#pragma once

#include "services/watermark.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pk::services {
class JsonPresetStore;
}

namespace pk::ui {

class AnchorGrid;
class SegmentedControl;

// Every edit schedules one preview 40 ms later; previews render on Qt's
// global thread pool with their own copies of the watermark and the sample,
// and only the newest render started is ever shown. The preset store is not
// owned and may be null (then "Save as Preset..." is disabled). GUI thread
// only.
class WatermarkEditorDialog : public QDialog
{
    Q_OBJECT
public:
    WatermarkEditorDialog(const pk::services::Watermark &watermark, const QImage &sample,
                          pk::services::JsonPresetStore *store, QWidget *parent = nullptr);
    ~WatermarkEditorDialog() override;

    // The watermark the controls show now.
    pk::services::Watermark watermark() const;
    // Loads a watermark into the controls and schedules a preview.
    void setWatermark(const pk::services::Watermark &watermark);

    // The last preview shown.
    QImage previewImage() const { return m_preview; }

    // Test seam: runs on the pool thread at the start of every preview job
    // with the job's generation, so a test can hold one job back. Empty by
    // default; set only while no job runs.
    static void setPreviewJobGate(std::function<void(int generation)> gate);

Q_SIGNALS:
    void previewRendered();

private:
    void renderPreview();
    void updateEnabledState();
    void savePreset();
    void schedulePreview();
    void chooseColor();
    void chooseImage();

    pk::services::JsonPresetStore *m_store = nullptr;
    QImage m_sample;
    QImage m_preview;
    QColor m_color;
    int m_generation = 0;
    QTimer m_previewTimer;

    SegmentedControl *m_kind = nullptr;
    QLineEdit *m_text = nullptr;
    QFontComboBox *m_font = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QCheckBox *m_shadow = nullptr;
    QPushButton *m_colorButton = nullptr;
    QLineEdit *m_imagePath = nullptr;
    QPushButton *m_chooseImage = nullptr;
    QDoubleSpinBox *m_opacity = nullptr;
    QDoubleSpinBox *m_size = nullptr;
    AnchorGrid *m_anchor = nullptr;
    QDoubleSpinBox *m_insetX = nullptr;
    QDoubleSpinBox *m_insetY = nullptr;
    QDoubleSpinBox *m_rotation = nullptr;
    QLabel *m_previewLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace pk::ui
