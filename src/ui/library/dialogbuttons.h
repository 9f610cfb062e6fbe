// The button row every Library dialog ends with.
#pragma once

class QDialog;
class QDialogButtonBox;
class QString;

namespace pk::ui {

// OK, showing okText, and Cancel; OK accepts the dialog, Cancel rejects it.
// The box is a child of the dialog; the caller adds it to a layout.
QDialogButtonBox *makeButtonBox(QDialog *dialog, const QString &okText);

} // namespace pk::ui
