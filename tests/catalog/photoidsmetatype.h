// Lists of photo ids as a column type of the catalog tests' data tables.
#pragma once

#include "catalog/catalogtypes.h"

#include <QMetaType>

Q_DECLARE_METATYPE(pk::catalog::PhotoIds)
