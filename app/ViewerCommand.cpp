/*
 * Two constant tables back the lookups: kKeys, scanned in order by CommandOfKey, and kPaneMenu,
 * handed out whole by PaneMenu. MenuEntry::Text picks an entry's language each time it is called,
 * from ui_language, so menu texts follow a language change without rebuilding the table.
 */
#include "ViewerCommand.h"

#include "UiLanguage.h"
#include "ViewerConfig.h"

#include <Qt>

namespace {

// Several keys may give the same command (Return, Enter and Escape all toggle full screen). A key
// listed twice would only ever give its first command, because the lookup stops at the first
// match.
constexpr struct {
  int key;
  ViewerCommand command;
} kKeys[] = {
    {Qt::Key_Return, ViewerCommand::FullScreen},    {Qt::Key_Enter, ViewerCommand::FullScreen},
    {Qt::Key_Escape, ViewerCommand::FullScreen},    {Qt::Key_Space, ViewerCommand::PlayPause},
    {Qt::Key_Left, ViewerCommand::SeekBack},        {Qt::Key_Right, ViewerCommand::SeekForward},
    {Qt::Key_Period, ViewerCommand::NextFrame},     {Qt::Key_Comma, ViewerCommand::PreviousFrame},
    {Qt::Key_S, ViewerCommand::Snapshot},           {Qt::Key_BracketLeft, ViewerCommand::ClipStart},
    {Qt::Key_BracketRight, ViewerCommand::ClipEnd}, {Qt::Key_PageDown, ViewerCommand::NextEvent},
    {Qt::Key_PageUp, ViewerCommand::PreviousEvent}, {Qt::Key_O, ViewerCommand::CardOverview},
};

// The group numbers run 0 to 4, so separators fall before Snapshot, the clip entries, the GPS
// export and the card overview. Only the card overview has a Korean text, and only it stays
// enabled while nothing plays.
constexpr MenuEntry kPaneMenu[] = {
    {ViewerCommand::NextFrame, 0, true, "Next frame\t.", nullptr},
    {ViewerCommand::PreviousFrame, 0, true, "Previous frame\t,", nullptr},
    {ViewerCommand::Snapshot, 1, true, "Snapshot\tS", nullptr},
    {ViewerCommand::ClipStart, 2, true, "Set clip start\t[", nullptr},
    {ViewerCommand::ClipEnd, 2, true, "Set clip end\t]", nullptr},
    {ViewerCommand::ExportClip, 2, true, "Export clip...", nullptr},
    {ViewerCommand::ExportEvidenceVideo, 2, true, "Export evidence video...", nullptr},
    {ViewerCommand::ExportEvidenceFolder, 2, true, "Export evidence folder...", nullptr},
    {ViewerCommand::ExportGpsTrack, 3, true, "Export GPS track...", nullptr},
    {ViewerCommand::CardOverview, 4, false, "Card overview...\tO", "카드 개요...\tO"},
};

}  // namespace

std::optional<ViewerCommand> CommandOfKey(int key) {
  for (const auto& entry : kKeys)
    if (entry.key == key) return entry.command;
  return std::nullopt;
}

QString MenuEntry::Text() const {
  // The Korean text is used only when the entry has one and the interface is Korean; every other
  // case falls back to the English text. Both are read as UTF-8 because the Korean literals are
  // UTF-8.
  return QString::fromUtf8(korean && ui_language == kLangKorean ? korean : english);
}

std::span<const MenuEntry> PaneMenu() { return kPaneMenu; }
