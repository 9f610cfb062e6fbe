// Develop types that the pipeline tests carry in their data tables.
#pragma once

#include "develop/settings/developsettings.h"

#include <QMetaType>

Q_DECLARE_METATYPE(pk::develop::DevelopSettings)
