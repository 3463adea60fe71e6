#pragma once
// The viewer's commands and the one table that maps keys and menu entries to them. The main
// window carries every command out (CVRANViewerDlg::RunCommand); its key filter, the keys that
// reach the map's own window and the front pane's menu all look their command up here.

#include <QString>

#include <optional>
#include <span>

enum class ViewerCommand {
  FullScreen,
  PlayPause,
  SeekBack,
  SeekForward,
  NextFrame,
  PreviousFrame,
  Snapshot,
  ClipStart,
  ClipEnd,
  ExportClip,
  ExportEvidenceVideo,
  ExportEvidenceFolder,
  ExportGpsTrack,
  NextEvent,
  PreviousEvent,
  CardOverview,
};

// The command a key (a Qt::Key) gives, if any.
std::optional<ViewerCommand> CommandOfKey(int key);

// An entry of the front pane's menu. A separator goes before an entry whose `group` differs
// from the one before it; `whilePlaying` entries are disabled while nothing plays.
struct MenuEntry {
  ViewerCommand command;
  int group;
  bool whilePlaying;
  const char* english;  // the key after a tab
  const char* korean;   // nullptr: the English text
  // The text in the interface language.
  QString Text() const;
};
// The front pane's menu, in order.
std::span<const MenuEntry> PaneMenu();
