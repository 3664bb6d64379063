// The window program as it starts: standard descriptors it was started without.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

namespace {

// What descriptor `fd` of process `pid` is open on; empty when it is closed.
QString OpenOn(pid_t pid, int fd) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
}

int OpenDescriptors(pid_t pid) {
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Started without standard input, output and error (as from some launchers and daemons), the
    // window opens them on /dev/null before anything else, so that none of its files (its
    // settings, a page being saved) takes their numbers and receives Qt's warnings.
    void ClosedStandardDescriptorsAreTheNullDevice() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const std::string program = KORVANE_WINDOW;
        const std::string homeVariable = "HOME=" + home.path().toStdString();
        const std::string configVariable = "XDG_CONFIG_HOME=" + home.path().toStdString() + "/.config";
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::putenv(const_cast<char*>(homeVariable.c_str()));
            ::putenv(const_cast<char*>(configVariable.c_str()));
            ::close(0);
            ::close(1);
            ::close(2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Running once Qt has its connection to the display and its threads' descriptors.
        QTRY_VERIFY_WITH_TIMEOUT(OpenDescriptors(child) >= 8, 30000);
        for (int fd = 0; fd <= 2; ++fd) QCOMPARE(OpenOn(child, fd), QStringLiteral("/dev/null"));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
