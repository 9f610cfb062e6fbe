// The one translation context of the develop layer's texts.
#pragma once

#include <QCoreApplication>

namespace pk::develop {

// Change titles and group names are written DevelopText::tr("...") and looked
// up under "pk::develop", a spelling the translation tools read. Labels kept in
// tables (the key tables, the group names) are marked
// QT_TRANSLATE_NOOP("pk::develop", "...") and go through DevelopText::tr where
// they are shown.
class DevelopText
{
    Q_DECLARE_TR_FUNCTIONS(pk::develop)
};

} // namespace pk::develop
