// Identifier types, change flags and small enumerations shared by every
// catalog operation and by the listeners of the catalog's signals.
#pragma once

#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QtGlobal>

namespace pk::catalog {

// The id of a photos row; 0 means no photo.
using PhotoId = qint64;
using PhotoIds = QList<qint64>;
// The id of a collections row.
using CollectionId = qint64;

// What changed on the photos a photosChanged signal reports.
enum class Change : int {
    Metadata = 1, // metadata columns
    Develop = 2,  // develop settings, history or snapshots
    Keywords = 4, // keyword assignments
    File = 8,     // file location, missing state or file information
    Stack = 16,   // stack membership or order
    Record = 32,  // the whole photo row was rewritten
};
Q_DECLARE_FLAGS(ChangeFlags, Change)
Q_DECLARE_OPERATORS_FOR_FLAGS(ChangeFlags)

// How a catalog connection is opened.
enum class OpenMode : int {
    Create = 0,    // a new file is created
    Open = 1,      // an existing catalog for writing, migrated when older
    ReadOnly = 2,  // an existing catalog, read only
    Secondary = 3, // a second connection for a background job
};

// A quarter turn or a mirror applied to a photo's orientation.
enum class Turn : int {
    RotateLeft = 0,
    RotateRight = 1,
    FlipHorizontal = 2,
    FlipVertical = 3,
};

} // namespace pk::catalog

Q_DECLARE_METATYPE(pk::catalog::ChangeFlags)
