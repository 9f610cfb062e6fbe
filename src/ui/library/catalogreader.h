// Catalog reads of the Library's panels off the GUI thread: the counts and
// record lists a panel shows after a catalog switch are read on a thread of
// the panel's own, over a connection of their own, and filled in when ready.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pk::catalog {
class Catalog;
} // namespace pk::catalog

namespace pk::ui {

// One per panel, its child. Each read opens a connection of its own to the
// catalog file (Catalog::openSecondary), runs the work on the reader's one
// thread and hands the result to done on the GUI thread.
//
// Only the newest read is delivered: starting another read, or cancel(),
// drops what an earlier one returns, and a read whose turn comes after a
// newer one was asked for is skipped. A read whose connection could not be
// opened delivers an empty optional; the panel then reads on the GUI
// thread's connection as before. A result whose catalog was closed
// meanwhile is dropped. The work sees only the connection it is
// given and must not touch widgets. Destroying the reader waits for the
// read that is running. Created and called on the GUI thread only.
class CatalogReader : public QObject
{
    Q_OBJECT

public:
    explicit CatalogReader(QObject *parent = nullptr);
    ~CatalogReader() override;

    // Reads from the file of catalog, the GUI thread's connection. The
    // result is dropped when that connection is gone by the time it is
    // ready.
    template <typename Result>
    void read(pk::catalog::Catalog *catalog, std::function<Result(const pk::catalog::Catalog &)> work,
              std::function<void(const std::optional<Result> &)> done)
    {
        start(catalog, [work = std::move(work), done = std::move(done)](const pk::catalog::Catalog *connection) {
            std::optional<Result> result;
            if (connection)
                result = work(*connection);
            return Delivery([done, result = std::move(result)] { done(result); });
        });
    }

    // Drops the result of every read started so far.
    void cancel();
    // True from a read's start until its result is delivered or dropped.
    bool isPending() const { return m_pending; }
    // Waits for the read that is running, if any (its result is dropped
    // when it was cancelled). Used before a catalog is closed.
    void waitForIdle();

Q_SIGNALS:
    // After a result was handed to done.
    void delivered();

private:
    using Delivery = std::function<void()>;
    using Work = std::function<Delivery(const pk::catalog::Catalog *catalog)>;

    void start(pk::catalog::Catalog *catalog, Work work);

    QThreadPool m_pool;
    // The ticket of the newest read; shared with the running work.
    std::shared_ptr<std::atomic<quint64>> m_latest;
    bool m_pending = false;
};

// What the panels share on a catalog switch. After a switch to an open
// catalog the panel empties its rows and calls markStale: the read of the
// new catalog starts on the next turn of the event loop while the panel is
// visible, else when it is next shown, so a hidden panel reads nothing. Rows made current any other
// way end the wait (settle), and so does a delivered read. A child of the
// panel, watching its show events; GUI thread only.
class SwitchRead : public QObject
{
    Q_OBJECT

public:
    // start begins the panel's read of the current catalog through reader.
    SwitchRead(QWidget *panel, CatalogReader *reader, std::function<void()> start);

    // After a switch to an open catalog whose rows the panel has emptied:
    // drops what an earlier read still brings, then reads once the event
    // loop runs again, or on show.
    void markStale();
    // After a switch whose read the panel began ahead of it and that is
    // still running: waits for it as markStale would for its own.
    void markReading();
    // The rows are current (read on the GUI thread, or a read delivered):
    // drops whatever a read still brings and forgets the switch.
    void settle();
    // After a switch to no catalog: settles, then waits for a read still
    // running, which must not hold the file of the closed catalog open.
    void close();
    // True while the rows of a switch are being read or wait for a show.
    bool isPending() const;
    bool isStale() const { return m_stale; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startIfShown();

    QWidget *m_panel = nullptr;
    CatalogReader *m_reader = nullptr;
    std::function<void()> m_start;
    bool m_stale = false;
};

} // namespace pk::ui
