// The render command. Rendering arrives with the session's render tools;
// until then the command says so and fails.
#include "commandline.h"
#include "output.h"

namespace pk::cli {

int runRender(QStringList, headless::Session &)
{
    printErrorLine(cliText("The render command is not built yet."));
    return 1;
}

} // namespace pk::cli
