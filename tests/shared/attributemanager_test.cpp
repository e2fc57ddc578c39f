// The settings store every program keeps its own file with: each program's
// values stay in its file, groups and the top level apart.
#include "shared/attributemanager.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>

namespace {

QByteArray fileOf(const QString &application)
{
    QFile f(testenv::configFolder() + QStringLiteral("/Kelvra/") + application + QStringLiteral(".ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SharedAttributeManager, EachProgramWritesOnlyItsOwnFileAtOnce)
{
    orvix::AttributeManager one(QStringLiteral("storeone"));
    orvix::AttributeManager two(QStringLiteral("storetwo"));
    ASSERT_TRUE(one.isWritable());
    one.setValue(QString(), QStringLiteral("top"), 1);
    one.setValue(QStringLiteral("MainWindow"), QStringLiteral("pos"), QPoint(3, 4));
    two.setValue(QStringLiteral("MainWindow"), QStringLiteral("top"), 2);

    // Written before either store goes.
    EXPECT_EQ(fileOf(QStringLiteral("storeone")), "[General]\ntop=1\n\n[MainWindow]\npos=@Point(3 4)\n");
    EXPECT_EQ(fileOf(QStringLiteral("storetwo")), "[MainWindow]\ntop=2\n");
    EXPECT_EQ(one.value(QString(), QStringLiteral("top"), 0).toInt(), 1);
    EXPECT_EQ(one.value(QStringLiteral("MainWindow"), QStringLiteral("top"), 0).toInt(), 0);
    EXPECT_EQ(two.value(QString(), QStringLiteral("top"), 7).toInt(), 7);
    EXPECT_EQ(two.value(QStringLiteral("MainWindow"), QStringLiteral("top"), 0).toInt(), 2);
}
