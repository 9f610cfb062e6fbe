// Temporary home of the failure entry shared by the file and metadata
// services, until the metadata service's header that defines it is merged.
#pragma once

#include "catalog/catalogtypes.h"

#include <QString>

namespace pk::services {

struct PhotoFailure
{
    pk::catalog::PhotoId photo = 0;
    QString path;
    QString message;
};

} // namespace pk::services
