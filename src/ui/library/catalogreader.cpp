// The panels' background catalog reads: one thread per reader, one
// connection per read, and only the newest result handed back.
#include "ui/library/catalogreader.h"

#include "catalog/catalog.h"

#include <QEvent>
#include <QPointer>

namespace pk::ui {

CatalogReader::CatalogReader(QObject *parent)
    : QObject(parent)
    , m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    // One read at a time: a newer read waits for the running one and skips
    // those queued before it.
    m_pool.setMaxThreadCount(1);
}

CatalogReader::~CatalogReader()
{
    cancel();
    m_pool.clear();
    m_pool.waitForDone(-1);
}

void CatalogReader::cancel()
{
    m_latest->fetch_add(1);
    m_pending = false;
}

void CatalogReader::waitForIdle()
{
    m_pool.waitForDone(-1);
}

void CatalogReader::start(pk::catalog::Catalog *catalog, Work work)
{
    const quint64 ticket = m_latest->fetch_add(1) + 1;
    m_pending = true;
    const std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    const QString catalogPath = catalog ? catalog->path() : QString();
    const QPointer<pk::catalog::Catalog> source(catalog);
    // The reader waits for its pool when it is destroyed, so it outlives the
    // work; a delivery still queued when it goes is dropped with it.
    m_pool.start([this, latest, ticket, catalogPath, source, work] {
        if (latest->load() != ticket)
            return;
        Delivery deliver;
        {
            std::unique_ptr<pk::catalog::Catalog> connection;
            if (!catalogPath.isEmpty())
                connection = pk::catalog::Catalog::openSecondary(catalogPath);
            deliver = work(connection.get());
        }
        if (latest->load() != ticket)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, ticket, source, deliver] {
                if (m_latest->load() != ticket)
                    return;
                m_pending = false;
                if (!source)
                    return;
                deliver();
                Q_EMIT delivered();
            },
            Qt::QueuedConnection);
    });
}

SwitchRead::SwitchRead(QWidget *panel, CatalogReader *reader, std::function<void()> start)
    : QObject(panel)
    , m_panel(panel)
    , m_reader(reader)
    , m_start(std::move(start))
{
    panel->installEventFilter(this);
}

void SwitchRead::markStale()
{
    m_reader->cancel();
    m_stale = true;
    // From the event loop, once the switch is done: started now, the read
    // would take the processor from the switch's own list query.
    QMetaObject::invokeMethod(this, [this] { startIfShown(); }, Qt::QueuedConnection);
}

void SwitchRead::markReading()
{
    m_stale = true;
}

void SwitchRead::startIfShown()
{
    if (m_stale && !m_reader->isPending() && m_panel->isVisible())
        m_start();
}

void SwitchRead::settle()
{
    m_reader->cancel();
    m_stale = false;
}

void SwitchRead::close()
{
    settle();
    m_reader->waitForIdle();
}

bool SwitchRead::isPending() const
{
    return m_stale || m_reader->isPending();
}

bool SwitchRead::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's show event comes when it becomes visible, also when an
    // ancestor is shown or a folded section opens.
    if (watched == m_panel && event->type() == QEvent::Show)
        startIfShown();
    return QObject::eventFilter(watched, event);
}

} // namespace pk::ui
