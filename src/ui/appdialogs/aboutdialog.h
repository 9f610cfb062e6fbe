// The program's name, version, licence documents and credits.
#pragma once

#include <QDialog>

namespace pk::ui {

// Links open through QDesktopServices. The licence files are looked for
// beside the executable, then in ../share/doc/pelkamor-orlenta/ relative to
// it; a missing file only drops its link.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // The path of a licence file, empty when it is in neither place.
    static QString licenceFile(const QString &fileName);
};

} // namespace pk::ui
