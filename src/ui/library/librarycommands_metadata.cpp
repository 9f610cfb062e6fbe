// The Library's metadata commands: rating, flag and colour label of the
// target photos with the auto-advance that follows them, the text fields,
// keywords, capture time, and copying metadata from the active photo.
#include "librarycore_p.h"

#include "librarytexts.h"

#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "platform/capslock.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"

#include <QGuiApplication>
#include <QMap>
#include <QSet>

#include <cmath>

namespace pk::ui {

namespace {

// The record of the active photo; empty (id 0) without a catalog or an active
// photo, and for a photo removed since it was selected.
pk::catalog::PhotoRecord activeRecord(const pk::catalog::Catalog *catalog, pk::catalog::PhotoId active)
{
    if (!catalog || active == 0)
        return {};
    return catalog->photo(active);
}

} // namespace

// Hands the result back unchanged, so a caller can report and branch in one expression. On failure
// it toasts the catalog's last error; when the catalog handle has gone there is nothing to ask and
// the failure passes without a toast.
bool LibraryCorePrivate::reportWrite(bool ok) const
{
    if (!ok && catalogRef)
        q->showToast(catalogRef->lastError());
    return ok;
}

// Shows neither success nor failure and never advances; callers that need either go through
// rateTargets.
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
    // Clamped here, not just in the write, so that the toast names the stored value: a request for
    // 7 writes 5 and reads "Set Rating to 5".
    const int stars = qBound(0, rating, 5);
    if (d->reportWrite(d->catalogRef->setRating(targets, stars)))
        autoAdvance(tr("Set Rating to %1").arg(stars));
}

// The new value is computed once, from the active photo. With the active photo at 4, another
// target at 2 and a delta of 1, both end at 5; the second does not go to 3.
void LibraryCore::adjustRating(int delta)
{
    const pk::catalog::PhotoRecord record = activeRecord(d->catalogRef, activePhoto());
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
    // The mapped flag only chooses the toast text; the write above has already passed on the
    // number as given.
    const Flag named = flagFromValue(flag);
    autoAdvance(named == Flag::Picked     ? tr("Flagged as Pick")
                : named == Flag::Rejected ? tr("Set as Rejected")
                                          : tr("Unflagged"));
}

void LibraryCore::togglePick()
{
    const pk::catalog::PhotoRecord record = activeRecord(d->catalogRef, activePhoto());
    if (record.id == 0)
        return;
    // The active photo's flag decides for all targets, so a mixed selection ends up uniform. A
    // rejected active photo becomes a pick, not unflagged.
    flagTargets(flagValue(record.flag == Flag::Picked ? Flag::Unflagged : Flag::Picked));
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
    // A request for 0 already means removal, so there is nothing to toggle and the reference photo
    // is not read.
    if (requested >= 1) {
        // The same key pressed twice takes the label off again.
        const PhotoId active = activePhoto();
        const PhotoId reference = active != 0 ? active : targets.first();
        // If the reference photo has label 1 and 1 is requested, the result is 0 and every target
        // loses its label, including one that carried label 3. If the reference has 3, all targets
        // get 1.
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
    // Qt's keyboard modifiers do not include Caps Lock, so its state is asked from the platform
    // separately.
    const bool advance
        = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) || pk::platform::capsLockOn();
    // With several photos selected the command has just marked them all, and the selection stays
    // as it is for the next command.
    if (!advance || !d->listAndSelection() || d->selectionRef->count() != 1)
        return;
    nextPhoto();
}

} // namespace pk::ui

namespace pk::ui {

void LibraryCore::setMetadataText(const QString &field, const QString &value, const PhotoIds &ids)
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog)
        return;
    const PhotoIds targets = ids.isEmpty() ? targetPhotos() : ids;
    if (targets.isEmpty())
        return;
    // Starts as true so that an unknown field name, which matches no branch below, is not reported
    // as a failed write.
    bool ok = true;
    if (field == QLatin1String("title"))
        ok = catalog->setTitle(targets, value);
    else if (field == QLatin1String("caption"))
        ok = catalog->setCaption(targets, value);
    else if (field == QLatin1String("copyright"))
        ok = catalog->setCopyright(targets, value);
    else if (field == QLatin1String("creator"))
        ok = catalog->setCreator(targets, value);
    d->reportWrite(ok);
}

void LibraryCore::addKeywords(const QStringList &names, const PhotoIds &photos)
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog || names.isEmpty())
        return;
    const PhotoIds targets = photos.isEmpty() ? targetPhotos() : photos;
    if (targets.isEmpty())
        return;
    pk::catalog::UndoStack *undo = catalog->undoStack();
    // Opened before any keyword is created, so that new keywords and their assignment are undone
    // together. From here on errors leave the loop with break, never return, because endMacro has
    // to run to close the step.
    undo->beginMacro(tr("Add Keywords"));
    QList<qint64> ids;
    bool ok = true;
    QList<pk::catalog::KeywordRecord> known;
    bool knownRead = false;
    for (const QString &name : names) {
        QString path = name.trimmed();
        // Both separators become one, so " Animals > Birds |" ends as the parts "Animals" and
        // "Birds". Blank levels are dropped, and a name made only of separators is skipped.
        path.replace(QLatin1Char('>'), QLatin1Char('|'));
        QStringList parts;
        for (const QString &part : path.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
                parts << trimmed;
        }
        if (parts.isEmpty())
            continue;
        qint64 id = 0;
        if (parts.size() == 1) {
            // A single name reuses a keyword of that name anywhere in the tree.
            if (!knownRead) {
                known = catalog->keywords();
                knownRead = true;
            }
            for (const pk::catalog::KeywordRecord &keyword : std::as_const(known)) {
                if (keyword.name.compare(parts.first(), Qt::CaseInsensitive) == 0) {
                    id = keyword.id;
                    break;
                }
            }
        }
        // Reached with 0 by every multi-level path, and by a single name that matched nothing. An
        // id still 0 after ensureKeywordPath means failure and stops the whole list.
        if (id == 0) {
            id = catalog->ensureKeywordPath(parts.join(QLatin1Char('|')));
            if (id == 0) {
                ok = false;
                break;
            }
            // A new keyword is found again by a later name of the same list.
            knownRead = false;
        }
        // Different names can lead to one keyword, such as "Bird" and "bird", and its id should be
        // assigned once.
        if (!ids.contains(id))
            ids.append(id);
    }
    // After a failure no keyword is assigned, not even those resolved before the failing name.
    if (ok && !ids.isEmpty())
        ok = catalog->assignKeywords(targets, ids);
    undo->endMacro();
    d->reportWrite(ok);
}

void LibraryCore::setKeywordAssigned(qint64 keywordId, bool assigned, const PhotoIds &ids)
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog || keywordId == 0)
        return;
    const PhotoIds photos = ids.isEmpty() ? targetPhotos() : ids;
    if (photos.isEmpty())
        return;
    // Both directions are a single catalog write, so no macro is opened around them.
    d->reportWrite(assigned ? catalog->assignKeyword(photos, keywordId) : catalog->unassignKeyword(photos, keywordId));
}

void LibraryCore::removeKeyword(const QString &name, const PhotoIds &ids)
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog)
        return;
    const QString wanted = name.trimmed();
    const PhotoIds targets = ids.isEmpty() ? targetPhotos() : ids;
    if (wanted.isEmpty() || targets.isEmpty())
        return;
    // Every keyword of that name counts, in any branch and any letter case,
    // whether or not the first photos happen to carry it.
    QList<qint64> matching;
    for (const pk::catalog::KeywordRecord &keyword : catalog->keywords()) {
        if (keyword.name.compare(wanted, Qt::CaseInsensitive) == 0)
            matching.append(keyword.id);
    }
    // Leaving before the macro opens keeps an empty step off the undo stack.
    if (matching.isEmpty())
        return;
    pk::catalog::UndoStack *undo = catalog->undoStack();
    undo->beginMacro(tr("Remove Keyword"));
    bool ok = true;
    // Only the link between photo and keyword goes; the keywords themselves stay in the tree. A
    // failure breaks out so that endMacro still runs.
    for (qint64 id : std::as_const(matching)) {
        if (!catalog->unassignKeyword(targets, id)) {
            ok = false;
            break;
        }
    }
    undo->endMacro();
    d->reportWrite(ok);
}

void LibraryCore::editCaptureTime()
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog)
        return;
    const PhotoIds targets = targetPhotos();
    if (targets.isEmpty())
        return;
    const int n = int(targets.size());
    const PhotoId active = activePhoto();
    // The prompt starts from the active photo's time, or the first target's when none is active.
    // The same time is later the base for the shift.
    const QDateTime reference = catalog->photo(active != 0 ? active : targets.first()).captureTime;
    const CaptureTimeAnswer answer = d->promptCaptureTime(reference, n);
    // The catalog may have been closed while the question was open, so its guarded handle is
    // tested again.
    if (!answer.accepted || !d->catalogRef)
        return;
    bool ok = false;
    // Both modes carry a signed offset in hours: 5.5 becomes 19800 seconds and -0.75 becomes
    // -2700. Rounding keeps a floating-point remainder from costing a second.
    if (answer.mode == 1 || answer.mode == 2) {
        ok = catalog->shiftCaptureTime(targets, std::llround(answer.hours * 3600.0));
    } else if (answer.mode == 0) {
        if (!answer.time.isValid())
            return;
        // Several photos move by one amount, so that their spacing stays.
        if (n > 1 && reference.isValid())
            ok = catalog->shiftCaptureTime(targets, reference.secsTo(answer.time));
        else
            ok = catalog->setCaptureTime(targets, answer.time);
    } else {
        return;
    }
    if (d->reportWrite(ok))
        showToast(tr("Changed the capture time of %1").arg(photoCountText(n)));
}

void LibraryCore::syncMetadata()
{
    pk::catalog::Catalog *catalog = d->catalogRef;
    if (!catalog || !d->selectionRef)
        return;
    // Works on the selection directly instead of targetPhotos, so view mode and auto sync make no
    // difference. The active photo is the source and is taken out of the list to be written.
    const PhotoId active = d->selectionRef->active();
    PhotoIds others = d->selectionRef->selectedIds();
    others.removeAll(active);
    if (active == 0 || others.isEmpty()) {
        showToast(tr("Select the photos to synchronise with the active photo"));
        return;
    }
    const QStringList items{tr("Title"),  tr("Caption"), tr("Copyright"),    tr("Creator"),
                            tr("Rating"), tr("Flag"),    tr("Colour Label"), tr("Keywords")};
    Checklist question;
    question.title = tr("Synchronise Metadata");
    question.text = tr("Copy these fields from the active photo to the %1 other selected photos:").arg(others.size());
    question.items = items;
    // The ticks go by position: this list, the items above and the indexes 0 to 7 tested below
    // must keep the same order.
    question.checked = {true, true, true, true, false, false, false, true};
    const std::optional<Checklist> answer = d->prompts.syncMetadata(d->window, question);
    if (!answer)
        return;
    const QList<bool> &checked = answer->checked;
    // The checklist ran an event loop: look at the handles again.
    catalog = d->catalogRef;
    if (!catalog)
        return;
    // Read after the dialog, so the values copied are those of the moment of acceptance. An id of
    // 0 means the photo has gone in the meantime.
    const pk::catalog::PhotoRecord source = catalog->photo(active);
    if (source.id == 0)
        return;
    pk::catalog::UndoStack *undo = catalog->undoStack();
    undo->beginMacro(tr("Synchronise Metadata"));
    bool ok = true;
    // Collects the results. Each write below also tests ok first, so the first failure stops the
    // remaining fields while control still reaches endMacro. An index the answer does not contain
    // reads as unticked.
    const auto step = [&ok](bool written) { ok = ok && written; };
    if (checked.value(0) && ok)
        step(catalog->setTitle(others, source.title));
    if (checked.value(1) && ok)
        step(catalog->setCaption(others, source.caption));
    if (checked.value(2) && ok)
        step(catalog->setCopyright(others, source.copyright));
    if (checked.value(3) && ok)
        step(catalog->setCreator(others, source.creator));
    if (checked.value(4) && ok)
        step(catalog->setRating(others, source.rating));
    if (checked.value(5) && ok)
        step(catalog->setFlag(others, flagValue(source.flag)));
    // The label goes to its number and back, so the others receive the name colorLabelName gives,
    // not the source's raw text.
    if (checked.value(6) && ok)
        step(catalog->setLabel(others, colorLabelName(colorLabelFromName(source.label))));
    // Keywords are made equal, not merged. If the active photo has A and B and another has B and
    // C, C is taken off and A and B are assigned. An active photo without keywords clears those of
    // the others.
    if (checked.value(7) && ok) {
        QList<qint64> wanted;
        for (const pk::catalog::KeywordRecord &keyword : catalog->keywordsForPhoto(active, false))
            wanted.append(keyword.id);
        const QSet<qint64> keep(wanted.cbegin(), wanted.cend());
        // Which photos carry each keyword to drop, so that every keyword is
        // taken off in one write rather than one write per photo.
        QMap<qint64, PhotoIds> drop;
        for (PhotoId photo : std::as_const(others)) {
            for (const pk::catalog::KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false)) {
                if (!keep.contains(keyword.id))
                    drop[keyword.id].append(photo);
            }
        }
        for (auto it = drop.cbegin(); it != drop.cend() && ok; ++it)
            step(catalog->unassignKeyword(it.value(), it.key()));
        if (ok && !wanted.isEmpty())
            step(catalog->assignKeywords(others, wanted));
    }
    undo->endMacro();
    if (d->reportWrite(ok))
        showToast(tr("Synchronised metadata of %1").arg(photoCountText(int(others.size()))));
}

} // namespace pk::ui
