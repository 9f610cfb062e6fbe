// The batch step tools: the editing tools, whose changes can join one open
// catalog batch and be discarded with it.
#include "headless/mcp/batchsteps.h"

namespace pk::headless {

QStringList batchSteps()
{
    return {
        QStringLiteral("set_metadata"),   QStringLiteral("keywords"),      QStringLiteral("collections"),
        QStringLiteral("set_develop_settings"), QStringLiteral("auto_tone"), QStringLiteral("apply_preset"),
        QStringLiteral("copy_settings"),  QStringLiteral("history"),       QStringLiteral("virtual_copy"),
        QStringLiteral("stack"),          QStringLiteral("remove_photos"), QStringLiteral("export_photos"),
        QStringLiteral("write_metadata"),
    };
}

} // namespace pk::headless
