// Installing a downloaded update: the package is checked once more and then
// handed over (the system's installer on Windows, the file manager here).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace pk::update {

// What receives a checked package: its path and whether the installer may
// show its progress (passive) or must run quietly. True when it took it.
using PackageHandOver = std::function<bool(const QString &path, bool passive)>;

// Replaces the hand-over every installer uses from now on (tests record it
// instead of opening a file manager); an empty function restores the
// platform's own.
void setPackageHandOver(PackageHandOver handOver);

// The update installer.
//
// GUI thread only. install checks that the package is a file whose SHA-256
// matches, then hands it over. On this system nothing is run or opened: the
// package is shown in the file manager and the user installs it. Success
// emits installerLaunched and returns true; any refusal emits launchFailed
// with the reason and returns false, having handed nothing over.
class UpdateInstaller : public QObject
{
    Q_OBJECT

public:
    explicit UpdateInstaller(QObject *parent = nullptr);

    bool install(const QString &msiPath, const QString &expectedSha256, bool passive);

Q_SIGNALS:
    void installerLaunched();
    void launchFailed(const QString &reason);
};

} // namespace pk::update
