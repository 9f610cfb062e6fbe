// Reporting a failure through the optional error out-parameter that the
// services' fallible calls take.
#pragma once

#include <QString>

namespace pk::services {

// Sets *error when error is not null.
inline void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace pk::services
