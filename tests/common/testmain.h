// Shared main of the per-area test executables: every test class registers
// itself with PK_TEST_CLASS and the main runs them all, or only the classes
// named on the command line before the usual QtTest options.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace pk::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

// Registers a test class under its name; called from static initialisers.
int registerTestClass(const char *name, TestFactory factory);

} // namespace pk::test

#define PK_TEST_CLASS(Class)                                                   \
    static const int pkTestRegistered_##Class = ::pk::test::registerTestClass( \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });
