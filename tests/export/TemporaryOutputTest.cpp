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

Writer StartWriter(const std::string& final_path, bool handle_signals,
                   TemporaryOutput::Kind kind = TemporaryOutput::Kind::File)
{
  int fds[2];
  if (::pipe(fds) != 0)
    return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (handle_signals)
      RemoveTemporariesOnSignals();
    TemporaryOutput out(final_path, kind);
    std::string error;
    if (!out.Create(&error))
      ::_exit(3);
    // A folder's temporary goes with the files written into it, its own temporaries too.
    if (kind == TemporaryOutput::Kind::Folder)
      for (const char* name : {"/clip.mp4", "/.track.gpx.tavro-partial-abcdef"})
        std::ofstream(out.TemporaryPath() + name) << "part";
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

TEST_F(ExportFixture, AnInterruptedExportRemovesItsTemporaryFileOrFolder)
{
  for (const auto kind : {TemporaryOutput::Kind::File, TemporaryOutput::Kind::Folder}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(strsignal(signal));
      SCOPED_TRACE(kind == TemporaryOutput::Kind::File ? "file" : "folder");
      const Writer w = StartWriter((dir_ / "clip.mp4").string(), true, kind);
      ASSERT_GT(w.pid, 0);
      ASSERT_TRUE(std::filesystem::exists(w.temporary)) << w.temporary;
      EXPECT_EQ(std::filesystem::path(w.temporary).filename().string().rfind(".clip.mp4.tavro-partial-", 0), 0u);
      ::kill(w.pid, signal);
      EXPECT_EQ(EndedBySignal(w.pid), signal) << "the process still ends as the signal says";
      EXPECT_FALSE(std::filesystem::exists(w.temporary));
    }
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(ExportFixture, TheNextExportRemovesTemporariesOfKilledWritersOnly)
{
  const Writer killed = StartWriter((dir_ / "a.gpx").string(), true);
  const Writer killed_folder = StartWriter((dir_ / "evidence").string(), true, TemporaryOutput::Kind::Folder);
  const Writer alive = StartWriter((dir_ / "b.gpx").string(), true);
  ASSERT_GT(killed.pid, 0);
  ASSERT_GT(killed_folder.pid, 0);
  ASSERT_GT(alive.pid, 0);
  for (const Writer& w : {killed, killed_folder}) {
    ::kill(w.pid, SIGKILL);
    EXPECT_EQ(EndedBySignal(w.pid), SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(w.temporary)) << "nothing runs on SIGKILL";
  }
  // A file that only looks like ours at first sight is not ours to remove.
  std::ofstream(dir_ / ".notes.tavro-partial-keep") << "mine";

  std::string error;
  ASSERT_TRUE(WriteFileAtomically((dir_ / "c.gpx").string(), "<gpx/>", &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(killed.temporary));
  EXPECT_FALSE(std::filesystem::exists(killed_folder.temporary));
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
