// Runs the registered QtTest classes of one area executable.
//   test_area                      all classes
//   test_area ClassA ClassB [-v2]  only the named classes, other arguments go to QtTest
#include "testmain.h"

#include <QApplication>
#include <QTest>

#include <map>
#include <string>

namespace pk::test {

namespace {
std::map<std::string, TestFactory> &registry()
{
    // Built on first use, because registrations run from static initialisers of other source
    // files, whose order is not fixed. The map also makes the classes run sorted by name.
    static std::map<std::string, TestFactory> classes;
    return classes;
}
} // namespace

int registerTestClass(const char *name, TestFactory factory)
{
    registry().emplace(name, std::move(factory));
    return 0;
}

} // namespace pk::test

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so this must come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList selected;
    QStringList qtArgs{QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Names count only until the first other argument: "ClassA -v2 ClassB" selects ClassA and
        // hands ClassB to QtTest.
        if (qtArgs.size() == 1 && pk::test::registry().count(arg.toStdString()))
            selected << arg;
        else
            qtArgs << arg;
    }

    int failures = 0;
    int classes = 0;
    for (const auto &[name, factory] : pk::test::registry()) {
        if (!selected.isEmpty() && !selected.contains(QString::fromStdString(name)))
            continue;
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), qtArgs);
        ++classes;
    }
    // Only registered names enter the selection, so this is reached only when the registry is
    // empty.
    if (classes == 0) {
        qWarning("no test class matched");
        return 1;
    }
    // An exit status keeps only eight bits, so a raw sum of 256 failures would read as success.
    return failures == 0 ? 0 : 1;
}
