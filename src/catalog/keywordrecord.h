// Keywords as the catalog hands them out: the record of one keyword of the
// keyword tree. A keyword path is the names from the top level down joined
// with "|", the one character a name may not hold.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace pk::catalog {

// One keyword as the catalog returns it; a plain value. A record of a keyword
// that does not exist (or could not be read) is the default one: callers test
// id to learn whether the keyword exists.
struct KeywordRecord
{
    qint64 id = 0;
    // The parent keyword; 0 at the top level.
    qint64 parentId = 0;
    QString name;
    // In stored order; never empty texts.
    QStringList synonyms;
    // Whether the name and synonyms go into exported files and metadata.
    bool includeOnExport = true;
    // Photos carrying the keyword itself; filled by keywords, keyword and
    // searchKeywords only, 0 in the records of keywordsForPhoto.
    int photoCount = 0;
};

} // namespace pk::catalog
