/*
 * Runs flat command lists, with nested runs handled by moving the cursor that the runner and its
 * executors share.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

void RunSerializationCommands(CommandRange& range, CommandExecutionContext& context)
{
    context.range = &range;
    while (range.cursor < range.end)
    {
        const SerializationCommand& command = *range.cursor;
        ++range.cursor;
        context.remaining = int32_t(range.end - range.cursor);
        command.executor(command, context);
    }
}

const SerializationCommand* SkipNestedSerializationCommands(const SerializationCommand& command,
                                                            CommandExecutionContext& context)
{
    CommandRange& range = *context.range;
    const SerializationCommand* first = range.cursor;
    const int32_t available = int32_t(range.end - first);
    // Clamped to the range: a count of 5 with 3 commands left moves the cursor by 3, to the end.
    range.cursor = first + (command.nestedCommandCount < available ? command.nestedCommandCount : available);
    return first;
}

void RunNestedSerializationCommands(const SerializationCommand& command, CommandExecutionContext& context,
                                    CommandExecutionContext holder, bool runWithoutHolder)
{
    // Skipping comes before the holder test, so that even without a holder the outer run resumes
    // after the nested commands instead of running them on the outer holder.
    const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
    if (holder.holder == nullptr && !runWithoutHolder)
        return;
    CommandRange nested{first, context.range->cursor};
    RunSerializationCommands(nested, holder);
}
