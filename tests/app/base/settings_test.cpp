/*
 * Plants settings files in the places where Helpers::findSettings might look and checks which of
 * them the returned QSettings reads and writes. Together the cases fix an order: the per-user file
 * if it exists, then an .ini beside the program, then a .plist beside it, and the per-user path
 * again when none of them is there. A file in the current folder does not count. The fixture makes
 * a name for each test, and plant() records what has to be removed afterwards.
 */
#include "base/helpers.h"

#include "testenvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QSettings>

#include <unistd.h>

namespace {

// Settings names unique to one test, so that files planted beside the test
// program (a folder that parallel tests share) never meet another test.
class FindSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps two runs at the same time apart, the test's name the cases within
        // one run.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_name = QStringLiteral("Probe%1%2").arg(QString::number(::getpid()), QLatin1String(info->name()));
    }

    void TearDown() override
    {
        for (const QString &path : m_planted)
            QFile::remove(path);
    }

    QString besideProgram(const QString &fileName) const
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(fileName);
    }

    // The content is written out when this returns, as the file object closes at the end of its
    // scope. The path is kept for TearDown only once the file has opened; a failed open ends this
    // helper alone, not the calling test.
    void plant(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content);
        m_planted << path;
    }

    // Put together here and not asked of findSettings, so the expected path does not depend on the
    // code under test.
    QString perUserFile() const
    {
        return testenv::configFolder() + QStringLiteral("/Kelvra/") + m_name + QStringLiteral(".ini");
    }

    QString m_name;
    QStringList m_planted;
};

} // namespace

TEST_F(FindSettings, WithoutAnyFileWritingCreatesThePerUserFile)
{
    QScopedPointer<QSettings> s(Helpers::findSettings(m_name));
    ASSERT_TRUE(s);
    EXPECT_EQ(QFileInfo(s->fileName()).absoluteFilePath(), perUserFile());
    EXPECT_FALSE(QFileInfo::exists(perUserFile()));
    EXPECT_TRUE(s->value(QStringLiteral("Server/host")).toString().isEmpty());

    s->setValue(QStringLiteral("Server/host"), QStringLiteral("meet.example"));
    // QSettings may hold a change in memory for a while, so this has to come before the look at
    // the disk.
    s->sync();
    EXPECT_TRUE(QFileInfo::exists(perUserFile()));

    // The call leaves the organisation and the INI default behind.
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Kelvra"));
    EXPECT_EQ(QSettings::defaultFormat(), QSettings::IniFormat);

    QScopedPointer<QSettings> again(Helpers::findSettings(m_name));
    EXPECT_EQ(again->value(QStringLiteral("Server/host")).toString(), QStringLiteral("meet.example"));
}

TEST_F(FindSettings, AFileInTheCurrentFolderIsIgnored)
{
    // Both names are ones that findSettings takes beside the program, so only the folder makes the
    // difference. That needs a current folder other than the program's own.
    plant(QDir::current().absoluteFilePath(m_name + QStringLiteral(".ini")),
          "[Server]\nhost=planted.example\n");
    plant(QDir::current().absoluteFilePath(QStringLiteral("com.kelvra.") + m_name + QStringLiteral(".plist")),
          "[Server]\nhost=planted.example\n");

    QScopedPointer<QSettings> s(Helpers::findSettings(m_name));
    EXPECT_EQ(QFileInfo(s->fileName()).absoluteFilePath(), perUserFile());
    EXPECT_TRUE(s->value(QStringLiteral("Server/host")).toString().isEmpty());
}

TEST_F(FindSettings, AnIniFileBesideTheProgramIsReadAndWritten)
{
    const QString beside = besideProgram(m_name + QStringLiteral(".ini"));
    plant(beside, "[Server]\nhost=beside.example\n");
    plant(QDir::current().absoluteFilePath(m_name + QStringLiteral(".ini")),
          "[Server]\nhost=planted.example\n");

    {
        QScopedPointer<QSettings> s(Helpers::findSettings(m_name));
        EXPECT_EQ(QFileInfo(s->fileName()).absoluteFilePath(), beside);
        EXPECT_EQ(s->value(QStringLiteral("Server/host")).toString(), QStringLiteral("beside.example"));
        s->setValue(QStringLiteral("Server/user"), QStringLiteral("teacher"));
    }
    // The QSettings of the block above is destroyed by now, which writes out its pending changes
    // before the file is opened again.
    QSettings check(beside, QSettings::IniFormat);
    EXPECT_EQ(check.value(QStringLiteral("Server/user")).toString(), QStringLiteral("teacher"));
    EXPECT_FALSE(QFileInfo::exists(perUserFile()));
}

TEST_F(FindSettings, APlistBesideTheProgramIsReadAsIniText)
{
    const QString plist = besideProgram(QStringLiteral("com.kelvra.") + m_name + QStringLiteral(".plist"));
    plant(plist, "[Server]\nversion=3\nuser=anna\n");
    QScopedPointer<QSettings> s(Helpers::findSettings(m_name));
    EXPECT_EQ(QFileInfo(s->fileName()).absoluteFilePath(), plist);
    EXPECT_EQ(s->value(QStringLiteral("Server/version")).toInt(), 3);
    EXPECT_EQ(s->value(QStringLiteral("Server/user")).toString(), QStringLiteral("anna"));
}

TEST_F(FindSettings, ThePerUserFileWinsOverFallbacksAndIniBeatsPlist)
{
    const QString ini = besideProgram(m_name + QStringLiteral(".ini"));
    const QString plist = besideProgram(QStringLiteral("com.kelvra.") + m_name + QStringLiteral(".plist"));
    plant(ini, "[Server]\nhost=ini.example\n");
    plant(plist, "[Server]\nhost=plist.example\n");
    {
        QScopedPointer<QSettings> s(Helpers::findSettings(m_name));
        EXPECT_EQ(s->value(QStringLiteral("Server/host")).toString(), QStringLiteral("ini.example"));
    }

    // QFile creates a file but not its folders, and this case cannot count on an earlier one
    // having made them.
    QDir().mkpath(QFileInfo(perUserFile()).absolutePath());
    plant(perUserFile(), "[Server]\nhost=user.example\n");
    QScopedPointer<QSettings> s(Helpers::findSettings(m_name));
    EXPECT_EQ(QFileInfo(s->fileName()).absoluteFilePath(), perUserFile());
    EXPECT_EQ(s->value(QStringLiteral("Server/host")).toString(), QStringLiteral("user.example"));
}
