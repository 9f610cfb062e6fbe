// Lookup in the fixed table of schema namespaces.
#include "imageio/formats/xmpnamespaces.h"

namespace pk::imageio::xmpns {

QLatin1StringView schemaPrefix(QStringView uri)
{
    for (const SchemaNamespace &ns : kSchemaNamespaces) {
        if (uri == ns.uri)
            return ns.prefix;
    }
    return {};
}

} // namespace pk::imageio::xmpns
