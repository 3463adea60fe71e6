/*
 * Runs the shell and X tools behind the end-to-end tests' view of the display. Each helper builds
 * a command line, passes it to Shell and parses the text that comes back. WindowsOf asks xdotool
 * for a process's window ids and then for each window's geometry, and LargestWindow picks from
 * that list. Screenshot writes a PNG through import and then loads it. No state is kept between
 * calls.
 */
#include "ScreenProbe.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {

std::string Shell(const std::string& command, int* status) {
  std::string out;
  // When popen fails, nothing is read and the result is empty; the else branch still reports -1
  // through status.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int rc = pclose(pipe);
    // pclose returns a wait status, not an exit code. WIFEXITED separates a normal exit from death
    // by a signal, so a command killed by a signal yields -1 instead of a misleading code.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  } else if (status) {
    *status = -1;
  }
  return out;
}

// The redirection is appended after the whole command, so for a compound command such as "a; b"
// only b's standard error is merged.
std::string Output(const std::string& command, int* status) { return Shell(command + " 2>&1", status); }

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<ShownWindow> WindowsOf(pid_t pid, bool visibleOnly) {
  std::istringstream ids(Shell(std::string("xdotool search ") + (visibleOnly ? "--onlyvisible " : "") + "--pid " +
                             std::to_string(pid) + " 2>/dev/null"));
  std::vector<ShownWindow> windows;
  std::string id;
  // Reading with >> splits the id list on any whitespace, and empty output gives an empty vector.
  while (ids >> id) {
    std::istringstream geometry(Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
    ShownWindow window{id, {}};
    Rect& r = window.rect;
    std::string line;
    // rfind(prefix, 0) matches the prefix only at the start of a line, so lines with other keys
    // are ignored. Each substr offset is its prefix's length: 2 for X=, 6 for WIDTH=, 7 for
    // HEIGHT=. A key that never appears leaves that field at 0.
    while (std::getline(geometry, line)) {
      if (line.rfind("X=", 0) == 0) r.x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) r.y = std::stoi(line.substr(2));
      if (line.rfind("WIDTH=", 0) == 0) r.w = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) r.h = std::stoi(line.substr(7));
    }
    windows.push_back(window);
  }
  return windows;
}

std::optional<ShownWindow> LargestWindow(pid_t pid) {
  std::optional<ShownWindow> best;
  for (const ShownWindow& window : WindowsOf(pid))
    if (!best || window.rect.w * window.rect.h > best->rect.w * best->rect.h) best = window;
  return best;
}

QImage Screenshot(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  const fs::path path = dir / (name + ".png");
  Shell("import -window root '" + path.string() + "' 2>/dev/null");
  // Converting to RGB32 gives every pixel the same 32-bit layout whatever format the PNG was saved
  // in, so pixel checks can compare QRgb values directly.
  return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
}

// No --sync: xdotool then waits about 15 s when the pointer is already at (x, y). The server
// handles the move before the click either way.
void Click(int x, int y, int button, const std::string& options) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + options + " " +
      std::to_string(button));
}

void Key(const std::string& window, const std::string& key) {
  // --sync makes the first xdotool wait until the focus has really moved before the second one
  // sends the key, so the key lands in that window.
  Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key " + key);
}

}  // namespace e2e
