// The one translation context of the main window's texts.
#pragma once

#include <QCoreApplication>

namespace pk::ui {

// Every text the window's parts show is written WindowText::tr("...") and
// looked up under "pk::ui::MainWindow", the window's own context, so a part
// that moved out of the window keeps the translations it had there.
class WindowText
{
    Q_DECLARE_TR_FUNCTIONS(pk::ui::MainWindow)
};

} // namespace pk::ui
