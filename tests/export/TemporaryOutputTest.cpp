// Temporary files of exports: removed when the process is interrupted (a real signal sent to a
// real process), and, when it was killed outright, by the next export into the same folder,
// never while their writer lives.
#include "ExportFixture.h"

#include "TemporaryOutput.h"

#include <signal.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <fstream>

namespace {

// A child process that makes a temporary for `final_path`, tells the parent its name through
// a pipe, and waits to be signalled.
struct Writer {
  pid_t pid = -1;
  std::string temporary;
};

Writer StartWriter(const std::string& final_path, bool handle_signals)
{
  int fds[2];
  if (::pipe(fds) != 0)
    return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (handle_signals)
      RemoveTemporariesOnSignals();
    TemporaryOutput out(final_path);
    std::string error;
    if (!out.Create(&error))
      ::_exit(3);
    const std::string name = out.TemporaryPath() + "\n";
    if (::write(fds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
      ::_exit(4);
    for (;;)
      ::pause();
  }
  ::close(fds[1]);
  Writer w;
  w.pid = pid;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    w.temporary += c;
  ::close(fds[0]);
  return w;
}

int EndedBySignal(pid_t pid)
{
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST_F(ExportFixture, AnInterruptedExportRemovesItsTemporaryFile)
{
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    const Writer w = StartWriter((dir_ / "clip.mp4").string(), true);
    ASSERT_GT(w.pid, 0);
    ASSERT_TRUE(std::filesystem::exists(w.temporary)) << w.temporary;
    EXPECT_EQ(std::filesystem::path(w.temporary).filename().string().rfind(".clip.mp4.tavro-partial-", 0), 0u);
    ::kill(w.pid, signal);
    EXPECT_EQ(EndedBySignal(w.pid), signal) << "the process still ends as the signal says";
    EXPECT_FALSE(std::filesystem::exists(w.temporary));
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(ExportFixture, TheNextExportRemovesTemporariesOfKilledWritersOnly)
{
  const Writer killed = StartWriter((dir_ / "a.gpx").string(), true);
  const Writer alive = StartWriter((dir_ / "b.gpx").string(), true);
  ASSERT_GT(killed.pid, 0);
  ASSERT_GT(alive.pid, 0);
  ::kill(killed.pid, SIGKILL);
  EXPECT_EQ(EndedBySignal(killed.pid), SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(killed.temporary)) << "nothing runs on SIGKILL";
  // A file that only looks like ours at first sight is not ours to remove.
  std::ofstream(dir_ / ".notes.tavro-partial-keep") << "mine";

  std::string error;
  ASSERT_TRUE(WriteFileAtomically((dir_ / "c.gpx").string(), "<gpx/>", &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(killed.temporary));
  EXPECT_TRUE(std::filesystem::exists(alive.temporary)) << "its writer still holds it";
  ::kill(alive.pid, SIGTERM);
  EXPECT_EQ(EndedBySignal(alive.pid), SIGTERM);
  EXPECT_EQ(Files(), (std::vector<std::string>{".notes.tavro-partial-keep", "c.gpx"}));
}

// A signal the process ignores (a start under nohup) stays ignored.
TEST(TemporaryOutput, AnIgnoredSignalStaysIgnored)
{
  struct sigaction old {};
  ::sigaction(SIGHUP, nullptr, &old);
  std::signal(SIGHUP, SIG_IGN);
  RemoveTemporariesOnSignals();
  struct sigaction now {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
