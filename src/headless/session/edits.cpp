// Edits, batches and undo: every change a tool makes is one catalog batch
// with an undo text, committed whole or rolled back whole; the batch tool
// joins several tool calls into one; undo and redo walk the undo stack.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"
#include "services/workspace.h"

#include <cmath>

namespace pk::headless {

namespace {

// The most steps one undo or redo call takes.
constexpr int kMaxUndoSteps = 500;

} // namespace

// Runs catalog changes inside batches and steps through the undo stack. runEdit gives a single
// edit its own batch, or lets it join the one runBatch has opened; m_batchDepth tells the two
// cases apart. During a batch, steps put file work into m_afterCommit through queueAfterCommit,
// and runBatch runs that queue only once endBatch has succeeded. undo and redo share undoRedo,
// which refuses to run while a batch is in progress.
Session::Result Session::runEdit(const QString &undoText, const std::function<Result()> &step)
{
    // Must come first: the catalog pointer is used below without a null check.
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    catalog::Catalog *catalog = m_workspace->catalog();
    // Inside a batch the step's writes join the open batch.
    if (m_batchDepth > 0 || catalog->isBatchOpen())
        return step();
    if (!catalog->beginBatch(undoText))
        return Result::failure(orFallback(catalog->lastError(), "The catalog could not start the edit."));
    Result result = step();
    // Aborting discards whatever the step wrote before it failed, and the step's own error is
    // passed on unchanged.
    if (!result.ok()) {
        catalog->abortBatch();
        return result;
    }
    // A step that succeeded still counts as failed when its changes can't be stored; its data is
    // then not returned.
    if (!catalog->endBatch())
        return Result::failure(orFallback(catalog->lastError(), "The catalog could not store the edit."));
    return result;
}

Session::Result Session::runBatch(const QString &name, const std::function<QString()> &steps)
{
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    // Checked before the queue is cleared below, so a refused inner batch leaves the outer one's
    // queued work alone.
    if (m_batchDepth > 0)
        return Result::failure(headlessText("A batch can't contain another batch."));
    catalog::Catalog *catalog = m_workspace->catalog();
    if (!catalog->beginBatch(name.isEmpty() ? headlessText("Batch") : name))
        return Result::failure(orFallback(catalog->lastError(), "The catalog could not start the batch."));

    // Set only after beginBatch succeeded, so a failed start does not leave the session marked as
    // inside a batch.
    m_batchDepth = 1;
    m_afterCommit.clear();
    const QString failure = steps();
    // Reset before the outcome is looked at, so every path out leaves the depth at 0 and the
    // queued actions run outside the batch.
    m_batchDepth = 0;

    if (!failure.isEmpty()) {
        catalog->abortBatch();
        // File work queued by the steps before the failure must not run, since their edits were
        // discarded.
        m_afterCommit.clear();
        return Result::failure(failure);
    }
    if (!catalog->endBatch()) {
        m_afterCommit.clear();
        return Result::failure(orFallback(catalog->lastError(), "The catalog could not store the batch."));
    }

    // The edits are stored; now the file work the steps queued, in order.
    // A failure here neither stops the later actions nor undoes the batch.
    std::vector<std::function<Result()>> actions;
    // Swapping empties the member before the first action runs, so the loop walks a local list
    // that later queueing can't change.
    actions.swap(m_afterCommit);
    QJsonArray outcomes;
    bool anyFailed = false;
    for (const std::function<Result()> &action : actions) {
        const Result outcome = action();
        // The entry keeps any data the action returned, and a failure adds its error beside it, so
        // there is one entry for each action in queue order.
        QJsonObject entry = outcome.data;
        if (!outcome.ok()) {
            entry.insert(QLatin1String("error"), outcome.error);
            anyFailed = true;
        }
        outcomes.append(entry);
    }
    Result result;
    if (!outcomes.isEmpty())
        result.data.insert(QLatin1String("after_commit"), outcomes);
    if (anyFailed)
        result.data.insert(QLatin1String("note"), headlessText("The edits were stored, but writing files had problems."));
    return result;
}

void Session::queueAfterCommit(std::function<Result()> action)
{
    // Checked in debug builds only. Callers must be inside runBatch's steps, because the queue is
    // cleared at the start of the next batch.
    Q_ASSERT(m_batchDepth > 0);
    m_afterCommit.push_back(std::move(action));
}

Session::Result Session::undo(const QJsonObject &arguments)
{
    return undoRedo(arguments, false);
}

Session::Result Session::redo(const QJsonObject &arguments)
{
    return undoRedo(arguments, true);
}

Session::Result Session::undoRedo(const QJsonObject &arguments, bool redo)
{
    // Serves as the tool name for the key check as well as the word in messages, so it must stay
    // untranslated.
    const QString verb = redo ? QStringLiteral("redo") : QStringLiteral("undo");
    Result open = requireCatalog();
    if (!open.ok())
        return open;
    const QString unknown = unknownKeyError(arguments, acceptedKeys(verb), verb);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    if (m_batchDepth > 0)
        return Result::failure(headlessText("%1 can't be part of a batch.").arg(verb));

    int steps = 1;
    const QJsonValue value = arguments.value(QLatin1String("steps"));
    if (!value.isUndefined()) {
        const double number = value.toDouble();
        if (!value.isDouble() || number != std::floor(number) || number < 1 || number > kMaxUndoSteps)
            return Result::failure(headlessText("\"steps\" must be from 1 to 500."));
        steps = int(number);
    }

    catalog::UndoStack *stack = m_workspace->catalog()->undoStack();
    QJsonArray done;
    for (int i = 0; i < steps; ++i) {
        // Read before the step, because afterwards the stack names the next entry instead.
        const QString text = redo ? stack->redoText() : stack->undoText();
        // Running out of entries is not an error: asking for 5 steps with 2 on the stack does 2
        // and lists their two texts.
        if (!(redo ? stack->redo() : stack->undo()))
            break;
        done.append(text);
    }

    Result result;
    result.data.insert(redo ? QLatin1String("redone") : QLatin1String("undone"), done);
    // Both directions are read after the loop and reported for either verb, with null where
    // nothing is left.
    result.data.insert(QLatin1String("next_undo"),
                       stack->canUndo() ? QJsonValue(stack->undoText()) : QJsonValue(QJsonValue::Null));
    result.data.insert(QLatin1String("next_redo"),
                       stack->canRedo() ? QJsonValue(stack->redoText()) : QJsonValue(QJsonValue::Null));
    if (done.isEmpty())
        result.data.insert(QLatin1String("note"), headlessText("There was nothing to %1.").arg(verb));
    return result;
}

} // namespace pk::headless
