// Signal-to-signal queued connections: the main catalog re-emits what a
// background connection committed, so its listeners need no second wiring.
#include "services/catalogrelay.h"

#include "catalog/catalog.h"

namespace pk::services {

// Ties seven change signals of one catalog straight to the same signals of another, with no slot
// between. Each emission is posted as an event and re-emitted from the event loop of the
// receiver's thread, so the arguments are copied and their types must be known to Qt's meta-type
// system.
void forwardCatalogSignals(pk::catalog::Catalog *from, pk::catalog::Catalog *to)
{
    using pk::catalog::Catalog;
    if (!from || !to)
        return;
    // Nothing here filters duplicates: a second call for the same pair would deliver each change
    // twice.
    QObject::connect(from, &Catalog::photosAdded, to, &Catalog::photosAdded, Qt::QueuedConnection);
    QObject::connect(from, &Catalog::photosRemoved, to, &Catalog::photosRemoved, Qt::QueuedConnection);
    QObject::connect(from, &Catalog::photosChanged, to, &Catalog::photosChanged, Qt::QueuedConnection);
    QObject::connect(from, &Catalog::foldersChanged, to, &Catalog::foldersChanged, Qt::QueuedConnection);
    QObject::connect(from, &Catalog::collectionsChanged, to, &Catalog::collectionsChanged,
                     Qt::QueuedConnection);
    QObject::connect(from, &Catalog::collectionContentChanged, to, &Catalog::collectionContentChanged,
                     Qt::QueuedConnection);
    QObject::connect(from, &Catalog::keywordsChanged, to, &Catalog::keywordsChanged, Qt::QueuedConnection);
}

} // namespace pk::services
