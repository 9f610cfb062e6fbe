// The XMP namespace URIs the system reads and writes: the nine schema
// namespaces with the prefixes the writer declares them under, and the
// three structural namespaces of the packet syntax.
#pragma once

#include <QLatin1StringView>

namespace pk::imageio::xmpns {

// Schema namespaces (the standard URIs of the published XMP schemas).
inline constexpr QLatin1StringView kDc("http://purl.org/dc/elements/1.1/");
inline constexpr QLatin1StringView kXmp("http://ns.adobe.com/xap/1.0/");
inline constexpr QLatin1StringView kPhotoshop("http://ns.adobe.com/photoshop/1.0/");
inline constexpr QLatin1StringView kExif("http://ns.adobe.com/exif/1.0/");
inline constexpr QLatin1StringView kTiff("http://ns.adobe.com/tiff/1.0/");
inline constexpr QLatin1StringView kAux("http://ns.adobe.com/exif/1.0/aux/");
inline constexpr QLatin1StringView kExifEx("http://cipa.jp/exif/1.0/");
inline constexpr QLatin1StringView kXmpNote("http://ns.adobe.com/xmp/note/");
// The system's own namespace. Fixed forever: files written with it must
// read back with it.
inline constexpr QLatin1StringView kPkor("http://ns.pelkamor.com/orlenta/1.0/");

// Structural namespaces.
inline constexpr QLatin1StringView kRdf("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
inline constexpr QLatin1StringView kXml("http://www.w3.org/XML/1998/namespace");
inline constexpr QLatin1StringView kXmpMeta("adobe:ns:meta/");

struct SchemaNamespace
{
    QLatin1StringView prefix;
    QLatin1StringView uri;
};

// The nine schema namespaces in table order, each with its declared prefix.
inline constexpr SchemaNamespace kSchemaNamespaces[] = {
    { QLatin1StringView("dc"), kDc },
    { QLatin1StringView("xmp"), kXmp },
    { QLatin1StringView("photoshop"), kPhotoshop },
    { QLatin1StringView("exif"), kExif },
    { QLatin1StringView("tiff"), kTiff },
    { QLatin1StringView("aux"), kAux },
    { QLatin1StringView("exifEX"), kExifEx },
    { QLatin1StringView("xmpNote"), kXmpNote },
    { QLatin1StringView("pkor"), kPkor },
};

// The table prefix of a schema URI, or an empty view when the URI is not
// one of the nine.
QLatin1StringView schemaPrefix(QStringView uri);

} // namespace pk::imageio::xmpns
