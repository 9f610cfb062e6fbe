// Values shared by the services that walk keyword trees and sort the
// keyword texts they write.
#pragma once

#include <QString>

namespace pk::services {

// Keyword trees are shallow; the bound only stops a damaged parent chain
// that loops.
inline constexpr int kMaxKeywordDepth = 64;

// Orders keyword texts with case ignored; texts that differ in case only
// keep a fixed order between them.
inline bool lessIgnoringCase(const QString &a, const QString &b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

} // namespace pk::services
