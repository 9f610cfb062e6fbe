// Shared main of the per-area test executables: every test class registers
// itself with PK_TEST_CLASS and the main runs them all, or only the classes
// named on the command line before the usual QtTest options.
#pragma once

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>

namespace pk::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

// Registers a test class under its name; called from static initialisers.
int registerTestClass(const char *name, TestFactory factory);

// How long a test waits for background work. Under the sanitizers, a parallel
// ctest run or a two-core machine, work that takes 50 ms alone can take well
// over QtTest's default of 5 s; a wait still ends as soon as its condition holds.
inline constexpr int kWaitMs = 60000;

} // namespace pk::test

// QTRY_COMPARE and QTRY_VERIFY wait kWaitMs instead of QtTest's 5 s.
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::pk::test::kWaitMs)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::pk::test::kWaitMs)

#define PK_TEST_CLASS(Class)                                                   \
    static const int pkTestRegistered_##Class = ::pk::test::registerTestClass( \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });
