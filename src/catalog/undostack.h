// The catalog's history of undoable steps, with grouping of several writes
// into one step and a cap of 500 steps.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace pk::catalog {

struct Command;
enum class ApplyResult;

// Keeps the Commands of one catalog, oldest first, and how many are applied.
// Lives on its catalog's thread; `changed` is emitted whenever the history or
// the position changes. While a group (macro) is open, committed writes merge
// into it and undo/redo are unavailable. A replay that the catalog refuses
// leaves the history alone; one that fails after it started clears it.
class UndoStack : public QObject
{
    Q_OBJECT

public:
    using ApplyFunction = std::function<ApplyResult(const Command &, bool undo)>;

    explicit UndoStack(QObject *parent = nullptr);
    ~UndoStack() override;

    void setApplyFunction(ApplyFunction apply);

    // Takes over a committed outermost Write's text, changes and summary.
    void push(Command &&command);

    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    int count() const;
    int index() const;

    void beginMacro(const QString &text);
    void endMacro();
    void clear();

    static constexpr int limit = 500;

Q_SIGNALS:
    void changed();

private:
    ApplyFunction m_apply;
    std::vector<std::unique_ptr<Command>> m_commands;
    std::size_t m_index = 0;
    int m_macroDepth = 0;
    std::unique_ptr<Command> m_macro;
};

} // namespace pk::catalog
