// The main of the develop tool benchmarks: an offscreen application, the
// tests' tools fixture with its JPEG open on the canvas, then the benchmarks
// the command line selects.
#pragma once

#include "benchmain.h"

#include "../../tests/developtools/developtoolsfixture.h"

#include <QApplication>

#include <cstdio>

namespace pk::bench {

// Points fixture at the open fixture while the benchmarks run and back at
// null afterwards. Returns the process exit code: 1 when the fixture cannot
// open its JPEG or the command line holds an argument the benchmark library
// does not know, else 0.
inline int runWithToolsFixture(int &argc, char **argv, pk::test::ToolsFixture *&fixture)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int code = 0;
    {
        pk::test::ToolsFixture tools;
        if (!tools.open(tools.jpeg())) {
            std::fprintf(stderr, "the develop tools fixture could not be opened\n");
            return 1;
        }
        fixture = &tools;
        code = runBenchmarks(argc, argv);
        fixture = nullptr;
    }
    return code;
}

} // namespace pk::bench
