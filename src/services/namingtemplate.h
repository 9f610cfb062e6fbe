// File-name templates such as "{date:yyyy-MM-dd}_{sequence:3}": parsed once,
// rendered into one file name per photo, and the sanitiser that every file or
// folder name built from user data passes through.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

namespace pk::catalog {
struct PhotoRecord;
}

namespace pk::services {

// The token values of one photo. A default value has empty texts, an invalid
// capture time and zero numbers.
struct NamingValues
{
    QString fileName;     // complete base name of the file (before the last dot)
    QString extension;    // suffix of the file (after the last dot)
    QDateTime captureTime; // camera wall clock marked as UTC; invalid when unknown
    QString title;
    qint32 rating = 0;
    QString camera;       // camera model, not the make
    qint32 width = 0;
    qint32 height = 0;
    QString customText;
    QString folderName;   // last component of the folder path
    QString copyName;     // virtual-copy name, empty for a master
};

// A parsed file-name template: a plain value without threads or signals.
//
// parse never fails: a bad pattern gives a template whose error holds the
// message of the first problem and whose segments are empty; a valid one has
// at least one segment. An invalid template renders every photo under its
// sanitised original base name. Every function is re-entrant and may run on
// any thread at once (exports and imports render on their workers while the
// dialogs call sample on the GUI thread).
class NamingTemplate
{
    Q_DECLARE_TR_FUNCTIONS(pk::services::NamingTemplate)

public:
    // Segment kinds: 0 is literal text, the others are tokens, in the order
    // of the token table (which the "Known tokens" message follows).
    enum Kind : int {
        Literal = 0,
        FileName = 1,
        Extension = 2,
        Sequence = 3,
        Date = 4,
        Title = 5,
        Rating = 6,
        Camera = 7,
        Width = 8,
        Height = 9,
        Custom = 10,
        Folder = 11,
        CopyName = 12,
    };

    struct Segment
    {
        int kind = Literal;
        QString text;   // the literal (Literal) or the date format (Date); else empty
        int digits = 1; // width of a sequence number, 1 to 9; 1 for other kinds
    };

    // One entry of the token catalogue the dialogs offer.
    struct TokenInfo
    {
        QString token; // the text to insert, braces included
        QString label;
        QString description;
    };

    QString pattern;        // exactly as given
    QString error;          // empty when the pattern is valid
    QList<Segment> segments; // empty whenever error is set

    static NamingTemplate parse(const QString &pattern);

    // The file name (without extension) of one photo; the sequence number
    // written is index + start. Always passed through sanitizeFileName.
    QString render(const NamingValues &values, int index, int start) const;
    // render of fixed sample values with index 0: the example name the
    // dialogs show.
    QString sample(int start) const;

    static NamingValues valuesFor(const pk::catalog::PhotoRecord &photo, const QString &customText);
    // The token catalogue, built anew (translated) on each call.
    static QList<TokenInfo> tokens();

    // A name that is valid for a file or folder on Linux and on Windows:
    // control characters and < > : " / \ | ? * become "-", trailing dots and
    // white space and leading white space go, an empty result becomes
    // "untitled", reserved device names (CON, COM1, ...) get a "_" in front,
    // and the result is cut to 200 UTF-16 units and 200 UTF-8 bytes without
    // splitting a character, so suffixes added later stay within Linux's
    // 255-byte name limit.
    static QString sanitizeFileName(const QString &name);
};

} // namespace pk::services
