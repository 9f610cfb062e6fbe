// The Library's metadata commands: rating, flag and colour label of the
// target photos, with the auto-advance that follows them.
#include "librarycore_p.h"

#include "platform/capslock.h"
#include "ui/theme/theme.h"

#include <QGuiApplication>

namespace pk::ui {

bool LibraryCorePrivate::reportWrite(bool ok) const
{
    if (!ok && catalogRef)
        q->showToast(catalogRef->lastError());
    return ok;
}

void LibraryCore::setRating(const PhotoIds &ids, int rating)
{
    if (d->catalogRef && !ids.isEmpty())
        d->catalogRef->setRating(ids, qBound(0, rating, 5));
}

void LibraryCore::rateTargets(int rating)
{
    if (!d->catalogRef)
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    const int stars = qBound(0, rating, 5);
    if (d->reportWrite(d->catalogRef->setRating(targets, stars)))
        autoAdvance(tr("Set Rating to %1").arg(stars));
}

void LibraryCore::adjustRating(int delta)
{
    if (!d->catalogRef)
        return;
    const PhotoId active = activePhoto();
    if (active == 0)
        return;
    const pk::catalog::PhotoRecord record = d->catalogRef->photo(active);
    // A photo removed since it was selected has nothing to adjust from.
    if (record.id == 0)
        return;
    rateTargets(qBound(0, record.rating + delta, 5));
}

void LibraryCore::setFlag(const PhotoIds &ids, int flag)
{
    if (d->catalogRef && !ids.isEmpty())
        d->catalogRef->setFlag(ids, flag);
}

void LibraryCore::flagTargets(int flag)
{
    if (!d->catalogRef)
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    if (!d->reportWrite(d->catalogRef->setFlag(targets, flag)))
        return;
    autoAdvance(flag == 1 ? tr("Flagged as Pick") : flag == -1 ? tr("Set as Rejected") : tr("Unflagged"));
}

void LibraryCore::togglePick()
{
    if (!d->catalogRef)
        return;
    const PhotoId active = activePhoto();
    if (active == 0)
        return;
    const pk::catalog::PhotoRecord record = d->catalogRef->photo(active);
    if (record.id == 0)
        return;
    flagTargets(record.flag == 1 ? 0 : 1);
}

void LibraryCore::setColorLabel(const PhotoIds &ids, int label)
{
    if (d->catalogRef && !ids.isEmpty())
        d->catalogRef->setLabel(ids, colorLabelName(label));
}

void LibraryCore::labelTargets(int label)
{
    if (!d->catalogRef)
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    const int requested = qBound(0, label, 5);
    int result = requested;
    if (requested >= 1) {
        // The same key pressed twice takes the label off again.
        const PhotoId active = activePhoto();
        const PhotoId reference = active != 0 ? active : targets.first();
        if (colorLabelFromName(d->catalogRef->photo(reference).label) == requested)
            result = 0;
    }
    if (!d->reportWrite(d->catalogRef->setLabel(targets, colorLabelName(result))))
        return;
    autoAdvance(result == 0 ? tr("Removed Colour Label") : tr("Set Label to %1").arg(Theme::labelName(result)));
}

void LibraryCore::autoAdvance(const QString &text)
{
    showToast(text);
    const bool advance
        = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) || pk::platform::capsLockOn();
    if (!advance || !d->listAndSelection() || d->selectionRef->count() != 1)
        return;
    nextPhoto();
}

} // namespace pk::ui
