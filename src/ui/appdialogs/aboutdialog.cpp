// The about dialog, laid out in code.
#include "ui/appdialogs/aboutdialog.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Builds the about box once, in its constructor: an icon beside the name, version and description,
// then a line of links, the credits and a Close button. The licence lookup runs while the link
// line is assembled, and each file it finds becomes an HTML anchor; the web link is always added.
// A clicked link comes back through the label's signal and is handed to the desktop.
QString fileLink(const QString &path, const QString &title)
{
    // Both values go into one arg call because an encoded path can hold text such as %20, which a
    // second chained arg would take for a place marker. The URL is percent-encoded first and then
    // HTML-escaped, so an & in a path cannot break the attribute.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
             title.toHtmlEscaped());
}

} // namespace

QString AboutDialog::licenceFile(const QString &fileName)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The first match wins. With the program in /usr/bin, the second candidate cleans to
    // /usr/share/doc/pelkamor-orlenta/ plus the file name.
    for (const QString &candidate :
         {programDir.filePath(fileName),
          programDir.filePath(QStringLiteral("../share/doc/pelkamor-orlenta/") + fileName)}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Pelkamor Orlenta"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(8);

    auto *row = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(Icons::appPixmap(64, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(16);
    auto *column = new QVBoxLayout;
    row->addLayout(column, 1);

    auto *name = new QLabel(tr("Pelkamor Orlenta"));
    QFont nameFont = Theme::boldFont();
    nameFont.setPointSizeF(nameFont.pointSizeF() + 5);
    name->setFont(nameFont);
    column->addWidget(name);
    auto *version = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()));
    version->setObjectName(QStringLiteral("aboutVersion"));
    column->addWidget(version);
    column->addSpacing(8);
    auto *description = new QLabel(tr("Photo organiser and non-destructive raw developer of the "
                                      "Pelkamor suite.\nYour originals are never modified."));
    description->setWordWrap(true);
    column->addWidget(description);
    column->addWidget(new QLabel(tr("Copyright © Pelkamor. All rights reserved.")));
    // Adding the finished row to the dialog's layout makes the dialog the parent of the labels
    // inside it, which had none until now.
    layout->addLayout(row);

    QStringList links;
    const QString licence = licenceFile(QStringLiteral("LICENSE.txt"));
    if (!licence.isEmpty())
        links.append(fileLink(licence, tr("License Agreement")));
    const QString notices = licenceFile(QStringLiteral("THIRD-PARTY-NOTICES.txt"));
    if (!notices.isEmpty())
        links.append(fileLink(notices, tr("Third-Party Notices")));
    links.append(QStringLiteral("<a href=\"https://www.pelkamor.com/orlenta\">%1</a>")
                     .arg(tr("www.pelkamor.com").toHtmlEscaped()));
    auto *linkLine = new QLabel(links.join(QStringLiteral(" &nbsp;·&nbsp; ")));
    linkLine->setObjectName(QStringLiteral("aboutLinks"));
    linkLine->setTextFormat(Qt::RichText);
    linkLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                      | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while openExternalLinks is off, its default, so this handler
    // is what opens the links.
    connect(linkLine, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    layout->addWidget(linkLine);

    // Only the libraries the program links are named.
    auto *credits = new QLabel(tr("Built with Qt, LibRaw (CDDL) and Little CMS."));
    credits->setObjectName(QStringLiteral("aboutCredits"));
    QPalette palette = credits->palette();
    // Set for all colour groups, so the text stays dim when the window is inactive.
    palette.setBrush(QPalette::All, QPalette::WindowText, Theme::color(Theme::textDim));
    credits->setPalette(palette);
    layout->addWidget(credits);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so the box emits rejected for it, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace pk::ui
