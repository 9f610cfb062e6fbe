// The update installer's last checks before the package leaves the program.
#include "update/updateinstaller.h"

#include "platform/updatepackage.h"
#include "update/updatedownloader.h"

#include <QFileInfo>

namespace pk::update {

namespace {

// Checks a downloaded package against its expected digest and passes it on, reporting the outcome
// both as a signal and as the return value. install tests in order that the path is a file, that
// the digest matches and that the receiver took the package, and stops at the first failure. The
// receiver sits in one process-wide slot shared by all installer objects; while the slot is empty,
// the platform's own function is used.
PackageHandOver &handOverSlot()
{
    static PackageHandOver handOver;
    return handOver;
}

} // namespace

void setPackageHandOver(PackageHandOver handOver)
{
    handOverSlot() = std::move(handOver);
}

UpdateInstaller::UpdateInstaller(QObject *parent)
    : QObject(parent)
{
}

bool UpdateInstaller::install(const QString &msiPath, const QString &expectedSha256, bool passive)
{
    if (!QFileInfo(msiPath).isFile()) {
        Q_EMIT launchFailed(tr("Update package does not exist: %1").arg(msiPath));
        return false;
    }
    // A package whose digest cannot be compared is never handed over.
    const QString digest = expectedSha256.isEmpty() ? QString() : fileSha256(msiPath);
    // An empty expected digest leaves digest empty as well, and two empty strings would compare
    // equal, so emptiness is refused before the comparison. Only the expected text is lowercased
    // here.
    if (digest.isEmpty() || digest != expectedSha256.toLower()) {
        Q_EMIT launchFailed(tr("Update package hash mismatch — refusing to install (file may be corrupted or "
                               "tampered). Re-download and retry."));
        return false;
    }
    const PackageHandOver &custom = handOverSlot();
    const bool handedOver = custom ? custom(msiPath, passive) : pk::platform::handOverUpdatePackage(msiPath, passive);
    if (!handedOver) {
        Q_EMIT launchFailed(pk::platform::kRunsUpdateInstaller
                                ? tr("Failed to launch msiexec.exe. Verify it is on PATH and you have permission to "
                                     "invoke it.")
                                : tr("The file manager could not be opened"));
        return false;
    }
    Q_EMIT installerLaunched();
    return true;
}

} // namespace pk::update
