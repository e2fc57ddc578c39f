// The help page that Help > Contents opens ships beside the program.
#include "menus/vlmenu.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

TEST(HelpPage, ShipsBesideTheProgramAndCoversTheClassroom)
{
    const QString bin = qEnvironmentVariable("ORVIX_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    // The page of a locale without its own falls back to the English one.
    for (const char *locale : {"en_US", "de_DE"}) {
        const QUrl url = VLMenu::helpUrl(bin, QString::fromLatin1(locale));
        QFile page(url.toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        const QString html = QString::fromUtf8(page.readAll());
        for (const char *section : {"window", "tools", "wheel", "documents", "sharing"})
            EXPECT_TRUE(html.contains(QStringLiteral("<h2 id=\"%1\">").arg(QLatin1String(section))))
                << section;
        // Every link inside the page leads somewhere on it; nothing outside is needed.
        const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        auto links = href.globalMatch(html);
        int count = 0;
        while (links.hasNext()) {
            const QString target = links.next().captured(1);
            ++count;
            ASSERT_TRUE(target.startsWith(QLatin1Char('#'))) << target.toStdString();
            EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target.mid(1))))
                << target.toStdString();
        }
        EXPECT_GE(count, 5);
        EXPECT_FALSE(html.contains(QLatin1String("src="))) << "the page needs no other file";
    }
}
