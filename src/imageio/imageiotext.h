// The one translation context of the file layer's messages.
#pragma once

#include <QCoreApplication>

namespace pk::imageio {

// Every message of the file layer, formats included, is written
// ImageIoText::tr("...") and looked up under "pk::imageio", a spelling the
// translation tools read. A message kept in a table or passed along as text is
// marked QT_TRANSLATE_NOOP("pk::imageio", "...") where it is written and goes
// through ImageIoText::tr where it is reported.
class ImageIoText
{
    Q_DECLARE_TR_FUNCTIONS(pk::imageio)
};

} // namespace pk::imageio
