// The library files survive the program being killed in the middle of a save, and a full disk:
// every file is afterwards either the old or the new content, whole.
#include "platform/foundation/AppPaths.h"
#include "support/LibraryGenerations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const QString saver = QStringLiteral(VELLORAPH_LIBRARY_SAVER_PATH);

// How many times the saver is killed: as many as fit in the time budget, within the bounds.
struct KillPlan {
    int most;
    int least; // done whatever the time they take
    qint64 budgetMs;
};

KillPlan killPlan()
{
    // VELLORAPH_CRASH_KILLS sets the number exactly, for the long run by hand (1000 take a few
    // minutes). Else a kill costs mostly one start of the saver, which a busy machine slows
    // down: 100 kills took 13 s beside other builds, 55 s beside 12 busy loops and 156 s beside
    // 36, past CTest's limit of 120 s. So up to 100 kills within 30 s, and one more at most past
    // it (its two waits are bounded by 10 s each). At least 20 all the same: a round of the six
    // saves takes some 20 ms and the kills land anywhere in the 60 ms of saving after the first
    // round, so 20 still cut each file's save about three times over; beside 36 busy loops they
    // took 34 s.
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VELLORAPH_CRASH_KILLS", &ok);
    return ok ? KillPlan{count, count, 0} : KillPlan{100, 20, 30000};
}

} // namespace

TEST(LibraryCrashTest, KilledAtAnyMomentOfSavingEveryFileIsOldOrNewAndWhole)
{
    QMap<LibraryFile, int> lastGeneration;
    QRandomGenerator random(20240611);
    const KillPlan plan = killPlan();
    QElapsedTimer elapsed;
    elapsed.start();
    int kill = 0;
    for (; kill < plan.most && (kill < plan.least || elapsed.elapsed() < plan.budgetMs); ++kill) {
        QProcess process;
        process.start(saver, {QStringLiteral("loop")});
        // The saver says so once it has saved its first round, whatever the machine's load: each
        // kill comes while saving is under way.
        ASSERT_TRUE(process.waitForReadyRead(10000)) << "the saver did not save";
        // A random moment within the next rounds of saves (a round of six saves takes tens of ms).
        QThread::usleep(random.bounded(60000));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << "the saver ended by itself: " << process.readAllStandardError().toStdString();

        for (LibraryFile file : LibraryGenerations::allFiles) {
            const QString name = LibraryFiles::fileName(file);
            if (!QFileInfo::exists(AppPaths::documentsDir() + u'/' + name) && !lastGeneration.contains(file)) {
                continue; // killed before its first save
            }
            const std::optional<int> generation = LibraryGenerations::generationInFile(file);
            ASSERT_TRUE(generation) << name.toStdString() << " is no whole save after kill " << kill;
            ASSERT_GE(*generation, lastGeneration.value(file)) << name.toStdString() << " went back after kill " << kill;
            lastGeneration.insert(file, *generation);
        }
    }
    RecordProperty("kills", kill);
    std::printf("killed the saver %d times in %.1f s\n", kill, double(elapsed.elapsed()) / 1000);
    // Each run saved at least one round before its kill.
    EXPECT_GE(lastGeneration.value(LibraryFile::CurrentEpisodeTime), kill);
}

// Runs the saver inside a small file system of its own when this process may mount one
// (root in a mount namespace of its own), else with its file writes failing as on a full disk.
class FullDiskTest : public testing::Test {
protected:
    static bool mayMountTmpfs()
    {
        QTemporaryDir probe;
        return QProcess::execute(QStringLiteral("unshare"),
                                 {QStringLiteral("-m"), QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                  QStringLiteral("-o"), QStringLiteral("size=64k"), QStringLiteral("tmpfs"), probe.path()})
            == 0;
    }

    // Saves generation 1, fills the disk, tries generation 2, then checks for generation 1.
    // Returns the console of the failed save and the exit codes of the three steps.
    struct Outcome {
        int saveOld = -1;
        int saveNew = -1;
        int checkOld = -1;
        QStringList newSaveConsole;
    };
    Outcome run()
    {
        const QString data = m_dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        const QString script = QStringLiteral(R"(
            data=$1; saver=$2; out=$3
            if [ "$4" = tmpfs ]; then
              mount -t tmpfs -o size=512k tmpfs "$data" || exit 90
              fail=
            else
              fail=1
            fi
            XDG_DATA_HOME=$data "$saver" save 1 2>/dev/null; echo $? > "$out/save-old"
            if [ -n "$fail" ]; then export VELLORAPH_FAIL_WRITES=1; else head -c 100M /dev/zero > "$data/filler" 2>/dev/null; fi
            XDG_DATA_HOME=$data "$saver" save 2 2> "$out/save-new.console"; echo $? > "$out/save-new"
            unset VELLORAPH_FAIL_WRITES
            XDG_DATA_HOME=$data "$saver" check 1 >/dev/null; echo $? > "$out/check-old"
        )");
        QStringList arguments = {QStringLiteral("-c"), script, QStringLiteral("sh"), data, saver, m_dir.path()};
        if (mayMountTmpfs()) {
            arguments.append(QStringLiteral("tmpfs"));
            arguments.prepend(QStringLiteral("sh"));
            arguments.prepend(QStringLiteral("-m"));
            EXPECT_EQ(QProcess::execute(QStringLiteral("unshare"), arguments), 0);
        } else {
            EXPECT_EQ(QProcess::execute(QStringLiteral("sh"), arguments), 0);
        }
        Outcome outcome;
        outcome.saveOld = readNumber(QStringLiteral("save-old"));
        outcome.saveNew = readNumber(QStringLiteral("save-new"));
        outcome.checkOld = readNumber(QStringLiteral("check-old"));
        QFile console(m_dir.filePath(QStringLiteral("save-new.console")));
        if (console.open(QIODevice::ReadOnly)) {
            outcome.newSaveConsole = QString::fromUtf8(console.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return outcome;
    }

    int readNumber(const QString& name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : -1;
    }

    QTemporaryDir m_dir;
};

TEST_F(FullDiskTest, SavesOnAFullDiskKeepTheOldFilesAndSayWhy)
{
    const Outcome outcome = run();
    EXPECT_EQ(outcome.saveOld, 0);
    EXPECT_EQ(outcome.saveNew, 1);
    EXPECT_EQ(outcome.checkOld, 0) << "a file no longer holds the save before the disk was full";
    EXPECT_EQ(outcome.newSaveConsole.join(u'\n').toStdString(),
              (QStringList{QStringLiteral("bookmarkedPodcasts.json was not saved: No space left on device"),
                           QStringLiteral("error saving"),
                           QStringLiteral("queuedEpisodes.json was not saved: No space left on device"),
                           QStringLiteral("error saving"),
                           QStringLiteral("markedEpisodes.json was not saved: No space left on device"),
                           QStringLiteral("error saving"),
                           QStringLiteral("extraDetails.json was not saved: No space left on device"),
                           QStringLiteral("error saving"),
                           QStringLiteral("currentEp.json was not saved: No space left on device"),
                           QStringLiteral("error saving"),
                           QStringLiteral("currentEpTime.json was not saved: No space left on device"),
                           QStringLiteral("error saving time")})
                  .join(u'\n')
                  .toStdString());
}
