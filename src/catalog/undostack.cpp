// The undo history: pushing steps, grouping, the 500-step cap, and undo/redo
// through the catalog's replay function.
#include "catalog/undostack.h"

#include "catalog/catalog_p.h"

namespace pk::catalog {

UndoStack::UndoStack(QObject *parent)
    : QObject(parent)
{
}

UndoStack::~UndoStack() = default;

void UndoStack::setApplyFunction(ApplyFunction apply)
{
    m_apply = std::move(apply);
}

// While a macro is open the changes join the group, which keeps its own text. Otherwise the undone
// steps are dropped, as they no longer fit the state the new one leaves, and the oldest go once
// the cap is passed: a 501st step removes the first, and the index moves from 501 to 500.
void UndoStack::push(Command &&command)
{
    if (m_macroDepth > 0 && m_macro) {
        m_macro->changes.append(std::move(command.changes));
        m_macro->mergeSummary(command);
        return;
    }
    m_commands.erase(m_commands.begin() + static_cast<std::ptrdiff_t>(m_index), m_commands.end());
    m_commands.push_back(std::make_unique<Command>(std::move(command)));
    m_index = m_commands.size();
    if (m_commands.size() > static_cast<std::size_t>(limit)) {
        const std::size_t excess = m_commands.size() - static_cast<std::size_t>(limit);
        m_commands.erase(m_commands.begin(), m_commands.begin() + static_cast<std::ptrdiff_t>(excess));
        m_index = m_index > excess ? m_index - excess : 0;
    }
    Q_EMIT changed();
}

bool UndoStack::undo()
{
    if (m_macroDepth > 0 || m_index == 0 || !m_apply)
        return false;
    // m_index counts the applied steps, so the one to undo sits at m_index - 1 and the one to redo
    // at m_index. The index moves only after a successful replay.
    const ApplyResult result = m_apply(*m_commands[m_index - 1], true);
    if (result == ApplyResult::Refused)
        return false;
    if (result == ApplyResult::Failed) {
        clear();
        return false;
    }
    --m_index;
    Q_EMIT changed();
    return true;
}

bool UndoStack::redo()
{
    if (m_macroDepth > 0 || m_index >= m_commands.size() || !m_apply)
        return false;
    const ApplyResult result = m_apply(*m_commands[m_index], false);
    if (result == ApplyResult::Refused)
        return false;
    if (result == ApplyResult::Failed) {
        clear();
        return false;
    }
    ++m_index;
    Q_EMIT changed();
    return true;
}

bool UndoStack::canUndo() const
{
    return m_macroDepth == 0 && m_index > 0;
}

bool UndoStack::canRedo() const
{
    return m_macroDepth == 0 && m_index < m_commands.size();
}

QString UndoStack::undoText() const
{
    return m_index > 0 ? m_commands[m_index - 1]->text : QString();
}

QString UndoStack::redoText() const
{
    return m_index < m_commands.size() ? m_commands[m_index]->text : QString();
}

int UndoStack::count() const
{
    return static_cast<int>(m_commands.size());
}

int UndoStack::index() const
{
    return static_cast<int>(m_index);
}

void UndoStack::beginMacro(const QString &text)
{
    // The outermost call alone creates the group; nested calls just raise the depth, and their
    // text is not used.
    if (m_macroDepth++ == 0) {
        m_macro = std::make_unique<Command>();
        m_macro->text = text;
    }
}

void UndoStack::endMacro()
{
    if (m_macroDepth == 0)
        return;
    if (--m_macroDepth > 0)
        return;
    // The depth is 0 by now, so push stores the group as an ordinary step instead of merging it
    // again. A group without changes leaves no step.
    std::unique_ptr<Command> group = std::move(m_macro);
    if (group && !group->changes.isEmpty())
        push(std::move(*group));
}

void UndoStack::clear()
{
    // An already empty history emits no signal. An open macro is left as it is.
    if (m_commands.empty()) {
        m_index = 0;
        return;
    }
    m_commands.clear();
    m_index = 0;
    Q_EMIT changed();
}

} // namespace pk::catalog
