/*
 * Main frameless window of the recording viewer. OnInitDialog must run once before the window is
 * shown: it builds the video, control, vehicle and rear panes, the tab strip with its three list
 * pages, and the title bar, then joins them with signals and callbacks. State is shared through
 * m_state (the recording lists and the current name, path and root), player_globals and
 * device_model. Keys pass through an application-wide event filter to RunCommand, and drops and
 * handed-over paths go to OpenPaths. ShutDown runs once, guarded by m_shutDown: it stops the
 * player thread before any pane is deleted.
 */
#include "CVRANViewerDlg.h"

#include "CBackupProgress.h"
#include "CBitmapButton.h"
#include "CardIndexing.h"
#include "CardOverviewWindow.h"
#include "EvidenceTools.h"
#include "IndexStore.h"
#include "CFileListEvent.h"
#include "CFileListManual.h"
#include "CFileListNomal.h"
#include "CFrontViewerDlg.h"
#include "CGdipButton.h"
#include "CRearViewerDlg.h"
#include "CVehicleInfoDlg.h"
#include "CViewerCtlDlg.h"
#include "DebounceSeconds.h"
#include "DrawPngResource.h"
#include "Player.h"
#include "MountWatcher.h"
#include "QtPlayerNotifier.h"
#include "CMySliderControl.h"
#include "RecordingNames.h"
#include "RecordingNavigation.h"
#include "ResourceStrings.h"
#include "TripOverview.h"
#include "VideoSurface.h"
#include "ViewerMessage.h"
#include "ViewerMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {


// Children are found by object name, "ctl" followed by the id, so id 1024 gives "ctl1024";
// control() looks children up by this name.
QString ControlName(int id) { return QStringLiteral("ctl%1").arg(id); }

}  // namespace

// A top-level window with no frame and an empty title; the title bar and its buttons are child
// widgets drawn by this class.
CVRANViewerDlg::CVRANViewerDlg(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QString());
  setFocusPolicy(Qt::StrongFocus);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(100, 100, 100));
  setPalette(palette);
  // No automatic fill: paintEvent fills the whole rectangle with the same grey itself.
  setAutoFillBackground(false);
  // The panes are built in OnInitDialog, once the interface language is known: they choose
  // their images, tooltips and map page as they are built.
  m_cards = std::make_unique<RecordingCards>(m_state, *this);
}

// Harmless after CloseViewer or closeEvent, since ShutDown returns at once once m_shutDown is set.
CVRANViewerDlg::~CVRANViewerDlg() { ShutDown(); }

// findChild searches all descendants and returns null when no child carries the name.
QWidget* CVRANViewerDlg::control(int id) const { return findChild<QWidget*>(ControlName(id)); }

// The order matters: the language comes first because the panes pick their images and tooltips as
// they are built, and the notifier is published before anything can play. It returns true.
bool CVRANViewerDlg::OnInitDialog() {
  setWindowIcon(QIcon(QStringLiteral(":/icon/128.png")));
  setGeometry(0, 0, 1080, 645);
  // Without a primary screen the stored screen size keeps its earlier value.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    player_globals.screen_width = screen->geometry().width();
    player_globals.screen_height = screen->geometry().height();
  }
  ChooseUiLanguage(m_nTabImage);

  m_pFrontViewer = new CFrontViewerDlg(this);
  m_pRearViewer = new CRearViewerDlg(this);
  m_pViewerCtl = new CViewerCtlDlg(this);
  m_pVehicleInfo = new CVehicleInfoDlg(this);
  m_pBackupProgress = new CBackupProgress(this);
  // The notifier has no parent; ShutDown deletes it and unpublishes it from player_globals.
  m_notifier = new QtPlayerNotifier;
  m_notifier->mainWindow = this;
  m_notifier->vehiclePanel = m_pVehicleInfo;
  m_notifier->rearPane = m_pRearViewer;
  m_notifier->controlPanel = m_pViewerCtl;
  player_globals.main_window = m_notifier;

  m_pFrontViewer->setControlPanel(m_pViewerCtl);
  m_pFrontViewer->setGeometry(0, 42, 720, 405);
  m_pViewerCtl->setGeometry(0, 447, 720, 75);
  m_pVehicleInfo->setGeometry(0, 522, 720, 123);
  m_pRearViewer->setGeometry(720, 42, 360, 288);
  for (QWidget* pane : {static_cast<QWidget*>(m_pFrontViewer), static_cast<QWidget*>(m_pViewerCtl),
                        static_cast<QWidget*>(m_pVehicleInfo), static_cast<QWidget*>(m_pRearViewer)})
    pane->show();
  m_pBackupProgress->hide();

  // The evidence tools read state only through these four callbacks: the current path, the clip
  // marks on the seek bar, the front pane's rectangle, and the recordings of the current kind.
  m_evidence = new EvidenceTools(this, {[this] { return m_state.current_path; },
                                        [this](double start, double end) { m_pViewerCtl->SetClipMarks(start, end); },
                                        [this] { return m_pFrontViewer->geometry(); },
                                        [this] {
                                          std::vector<std::string> paths;
                                          // The kind comes from the suffix of the current name;
                                          // when no kind matches, the list stays empty.
                                          const auto kind = KindOfSuffix(RecordingSuffix(m_state.current_name));
                                          if (kind)
                                            for (const FileInfo& file : m_state.m_recordings[*kind])
                                              paths.push_back(m_state.PathOf(*kind, file.name, device_model));
                                          return paths;
                                        }});
  connect(m_pFrontViewer, &CFrontViewerDlg::commandChosen, this, &CVRANViewerDlg::RunCommand);
  connect(m_pViewerCtl, &CViewerCtlDlg::fileChosen, this, [this](const QString& path) { OpenRecordingFile(path); });
  connect(m_pViewerCtl, &CViewerCtlDlg::folderChosen, this,
          [this](const QString& path) { OpenFolder(QFile::encodeName(path).toStdString()); });
  connect(m_pViewerCtl, &CViewerCtlDlg::nextRequested, this, [this] { NextRecording(*this); });
  connect(m_pViewerCtl, &CViewerCtlDlg::previousRequested, this, [this] { PreviousRecording(*this); });

  m_pVehicleInfo->setDeviceVersionText = [this](const std::string& version, int32_t deviceCode) {
    m_versionInfo.SetDeviceVersionText(version, deviceCode);
  };
  m_pVehicleInfo->deviceFamilySeen = [this](DeviceModel family) { AdoptDeviceFamily(family); };
  // The map browser is a window of its own, outside this window's key filter: the rear pane
  // hands its keys over.
  m_pRearViewer->keyPressed = [this](int key) { return HandleKey(key); };
  // The switch button is enabled only while the rear pane reports a second video.
  m_pRearViewer->secondVideoShown = [this](bool shown) { m_btnSwitch->setEnabled(shown); };
  // The rear pane's callbacks below read m_pTrip only when they are called, so they depend on it
  // existing from here until DestroyPanes.
  m_pTrip = new TripOverview(*this, *m_pRearViewer, m_pViewerCtl->seekBar(), this);
  m_pRearViewer->seekToTick = [this](int tick) { m_pTrip->SeekToTick(tick); };
  m_pRearViewer->openTripAt = [this](int id, int tick) { m_pTrip->OpenTripAt(id, tick); };
  m_pRearViewer->recordingOpened = [this] { m_pTrip->RecordingOpened(); };

  m_indexing = new CardIndexing(IndexStore::DefaultFolder(), this);

  CreateTabs();
  CreateTitleBar();

  // Centre on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->geometry();
    // For example, a 1920x1080 desktop at the origin and the 1080x645 window give x = 420 and y =
    // (1080-645)/2 = 217 by integer division.
    move(desktop.x() + (desktop.width() - width()) / 2, desktop.y() + (desktop.height() - height()) / 2);
  }

  // A failed start ends the process at once, before the configuration or any card is read.
  StartSdl();
  LoadViewerConfig();
  m_cards->FindDeviceCard();
  IndexLists();
  // CreateTabs loaded the tab images with the model of that moment; they are loaded again for
  // every other model, so they follow device_model as it stands after configuration and card
  // search.
  if (device_model != VRAN3) LoadTabImages();

  // Cards inserted and removed: the mount table's changes (the media notifications).
  m_mountWatcher = new MountWatcher(m_cards->mounts(), this);
  connect(m_mountWatcher, &MountWatcher::driveAdded, this, [this](const QString& mountPoint) {
    m_cards->OnCardChange(RecordingCards::kDriveAdded, mountPoint.toStdString());
    IndexLists();
  });
  connect(m_mountWatcher, &MountWatcher::driveRemoved, this, [this](const QString& mountPoint) {
    m_cards->OnCardChange(RecordingCards::kDriveRemoved, mountPoint.toStdString());
    IndexLists();
  });

  // The filter covers every widget of the application; ShutDown removes it first.
  qApp->installEventFilter(this);
  // Recordings and folders dropped from a file manager.
  setAcceptDrops(true);
  return true;
}

// The three tabs sit side by side at x = 720, 840 and 960, and the three pages share one rectangle
// below them; only the first page is visible. m_bListVisible mirrors which page is shown, with
// exactly one flag set.
void CVRANViewerDlg::CreateTabs() {
  for (int i = 0; i < 3; ++i) {
    m_btnTab[i] = new CBitmapButton(this);
    m_btnTab[i]->setObjectName(ControlName(kTabNormal + i));
    m_btnTab[i]->setGeometry(720 + 120 * i, 330, 120, 34);
    connect(m_btnTab[i], &QAbstractButton::clicked, this, [this, i] { SelectTab(i); });
  }
  LoadTabImages();
  m_listPage[Normal] = new CFileListNomal(*this, this);
  m_listPage[Event] = new CFileListEvent(*this, this);
  m_listPage[Manual] = new CFileListManual(*this, this);
  for (int i = 0; i < 3; ++i) {
    m_listPage[i]->setGeometry(720, 364, 360, 281);
    m_listPage[i]->setVisible(i == 0);
  }
  m_bListVisible[0] = 1;
  m_bListVisible[1] = m_bListVisible[2] = 0;
  // The tab strip rectangle is kept so that LoadTabImages repaints only that area.
  m_rcTabStrip = QRect(720, 330, 360, 34);
}

// The slot is base plus one when the tab is selected: a selected event tab uses slot 2+1 = 3, and
// an unselected user tab on KOTR4 uses slot 6. Tabs not built yet are skipped.
void CVRANViewerDlg::LoadTabImages() {
  // Slots: normal dark, normal highlighted, event dark/highlighted, user dark/highlighted,
  // driver-monitoring dark/highlighted; the user tab shows the driver-monitoring images on KOTR4.
  const int userBase = device_model == KOTR4 ? 6 : 4;
  const int base[3] = {0, 2, userBase};
  for (int i = 0; i < 3; ++i)
    if (m_btnTab[i]) m_btnTab[i]->LoadBitmaps(static_cast<int>(m_nTabImage[base[i] + (m_bListVisible[i] ? 1 : 0)]));
  update(m_rcTabStrip);
}

// Arial, thin, 21 pixels high and 21 wide as a Windows font is sized: the height is the whole
// character cell (ascent plus descent, so an underscore still fits the 20-pixel title line) and
// the width the average character width, which stretches the face sideways.
QFont CVRANViewerDlg::TitleFont() {
  // This sets the cell height to 21. If the cell measures 24 at size 21, the new size is 441/24 =
  // 18.375, truncated to 18. With an average width of 9 at that size, the stretch is
  // qRound(2100/9) = 233 percent. The clamp keeps it within the 1 to 4000 range QFont accepts.
  QFont font(QStringLiteral("Arial"));
  font.setWeight(QFont::Thin);
  font.setPixelSize(21);
  const QFontMetricsF cell(font);
  font.setPixelSize(std::max(1, int(21 * 21 / cell.height())));  // the cell may not exceed 21
  const QFontMetricsF sized(font);
  if (sized.averageCharWidth() > 0) font.setStretch(std::clamp(qRound(100 * 21 / sized.averageCharWidth()), 1, 4000));
  return font;
}

// The title label is centred in the top strip; the buttons come from one table.
void CVRANViewerDlg::CreateTitleBar() {
  m_staticTitle = new QLabel(this);
  m_staticTitle->setObjectName(ControlName(kTitle));
  m_staticTitle->setGeometry(220, 11, 585, 20);
  m_staticTitle->setFont(TitleFont());
  // Bottom-aligned: the face's cell is a little taller than the 20-pixel line, with empty
  // leading on top, and its underscores sit lowest, so a file name shows whole.
  m_staticTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QPalette palette = m_staticTitle->palette();
  palette.setColor(QPalette::WindowText, QColor(184, 184, 184));
  m_staticTitle->setPalette(palette);

  struct ButtonSpec {
    CGdipButton** member;
    int id, x, width, image, tip;
    bool enabled;
    void (CVRANViewerDlg::*action)();
  };
  // Buttons that only make sense during playback start disabled; OpenRecordingFile,
  // EnablePlaybackControls and the rear pane's secondVideoShown enable them later.
  const ButtonSpec buttons[] = {
      {&m_btnZoom, kZoom, 759, 47, 262, 263, false, &CVRANViewerDlg::OnZoom},
      {&m_btnFlip, kFlip, 806, 47, 255, 225, false, &CVRANViewerDlg::OnFlip},
      {&m_btnSwitch, kSwitch, 853, 47, 148, 241, false, &CVRANViewerDlg::OnSwitch},
      {&m_btnVersion, kVersion, 900, 47, 149, 249, true, &CVRANViewerDlg::OnVersion},
      {&m_btnMinimize, kMinimize, 952, 38, 151, 260, true, nullptr},
      {&m_btnFullScreen, kFullScreen, 990, 38, 153, 257, false, &CVRANViewerDlg::ToggleFullScreen},
      {&m_btnClose, kClose, 1028, 38, 155, 245, true, &CVRANViewerDlg::CloseViewer},
  };
  // Each button gets its name, a 42-pixel-high slot in the top strip, its image, its tooltip in
  // the current language and its enabled state, and is stored in its member.
  for (const ButtonSpec& spec : buttons) {
    auto* button = new CGdipButton(this);
    button->setObjectName(ControlName(spec.id));
    button->setGeometry(spec.x, 0, spec.width, 42);
    button->LoadStandardImage(spec.image, "PNG");
    button->setFocusPolicy(Qt::NoFocus);
    button->setEnabled(spec.enabled);
    button->setToolTip(LoadResourceString(spec.tip, ui_language));
    *spec.member = button;
    if (spec.action)
      connect(button, &QAbstractButton::clicked, this, spec.action);
  }
  // Minimise has no member handler in the table, since showMinimized is a QWidget slot, so it is
  // connected here.
  connect(m_btnMinimize, &QAbstractButton::clicked, this, &QWidget::showMinimized);
}

void CVRANViewerDlg::StartSdl() {
  std::string error;
  if (player_startup(&error) != 0) {
    ShowPlainMessage(this, "SDL Init error");
    _exit(259);
  }
}

// A relative path is made absolute against the working folder; if that fails, the path is used as
// given. The folder holding the file becomes the recordings root, its lists are rebuilt and
// playback begins before card mode is cleared and the controls are enabled.
void CVRANViewerDlg::OpenRecordingFile(const std::string& path) {
  if (m_shutDown) return;
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(path, error);
  if (error) file = path;
  m_state.current_name = file.filename().string();
  m_state.current_path = file.string();
  m_state.recordings_root = file.parent_path().string();
  m_state.ClearLists();
  m_cards->ScanRecordingFolder();
  PlayCurrentRecording(*this);
  m_state.card_mode = 0;
  m_pViewerCtl->enable_transport(true);
  for (QWidget* button : {m_btnFullScreen, m_btnFlip, m_btnZoom}) button->setEnabled(true);
  IndexLists();
}

// On failure the folder is used as given; the card object scans it, then indexing restarts.
void CVRANViewerDlg::OpenFolder(const std::string& folder) {
  if (m_shutDown) return;
  std::error_code error;
  std::filesystem::path root = std::filesystem::absolute(folder, error);
  if (error) root = folder;
  m_cards->OpenFolder(root.string());
  IndexLists();
}

// With every list empty, any indexing in progress is stopped and nothing else happens.
void CVRANViewerDlg::IndexLists() {
  const auto& lists = m_state.m_recordings;
  if (std::all_of(lists.begin(), lists.end(), [](const auto& list) { return list.empty(); })) {
    m_indexing->Stop();
    return;
  }
  // The recording playing and its list, as the indexer names them: relative to the root.
  const std::filesystem::path root(m_state.recordings_root);
  // The visible tab decides the kind unless some list holds the current name; with several matches
  // the last one wins.
  int kind = VisibleListKind();
  for (int k = 0; k < kRecordingKindCount; ++k)
    for (const FileInfo& file : lists[k])
      if (file.name == m_state.current_name) kind = k;
  // The indexer wants paths relative to the root: root/a/b.mp4 becomes "a/b.mp4".
  const auto relative = [&](const std::string& name) {
    return std::filesystem::path(m_state.PathOf(RecordingKind(kind), name, device_model)).lexically_relative(root).string();
  };
  // The indexing priority list starts with the recording that plays, if any, then lists that
  // kind's recordings in list order.
  std::vector<std::string> first;
  if (IsPlaying()) first.push_back(relative(m_state.current_name));
  for (const FileInfo& file : lists[kind]) first.push_back(relative(file.name));
  m_indexing->Start(m_state.recordings_root, std::move(first));
}

// The overview window is created on first use and lives until ShutDown deletes it. A choice in it
// plays that file's name at the given tick through the trip overview.
void CVRANViewerDlg::ShowCardOverview() {
  if (m_shutDown) return;
  if (!m_overview)
    m_overview = new CardOverviewWindow(
        *m_indexing,
        [this](const RecordingFile& file, int tick) {
          const std::string name = std::filesystem::path(file.path).filename().string();
          m_pTrip->PlayAt(file.kind, name, tick);
        },
        this);
  m_overview->ShowWindow();
}

// Only the first path is used. A path whose directory check fails is treated as a recording file.
void CVRANViewerDlg::OpenPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(paths.front(), error))
    OpenFolder(paths.front());
  else
    OpenRecordingFile(paths.front());
}

void CVRANViewerDlg::RaiseWindow() {
  if (m_shutDown) return;
  // Only the minimised bit is cleared, so a maximised full-screen state survives.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

// Only the first URL counts, and it must be a local file whose host is empty or localhost. A
// folder is accepted as is. A regular file is accepted only with a .mp4 or .avi extension in any
// case, so "CLIP.MP4" passes and "a.mov" gives an empty string. A path whose status cannot be read
// gives an empty string too.
std::string CVRANViewerDlg::DroppablePath(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))) return {};
  // The bytes of the name as the URL encodes them: a name that is not UTF-8 stays what it is.
  const std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) return path;
  if (!std::filesystem::is_regular_file(status)) return {};
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mp4" || extension == ".avi" ? path : std::string();
}

// Copy is preferred over link; a drag that offers neither, such as a move alone, is refused.
bool CVRANViewerDlg::AcceptDrag(QDropEvent* event) {
  Qt::DropAction action = Qt::IgnoreAction;
  if (event->possibleActions() & Qt::CopyAction)
    action = Qt::CopyAction;
  else if (event->possibleActions() & Qt::LinkAction)
    action = Qt::LinkAction;
  if (action == Qt::IgnoreAction || DroppablePath(event->mimeData()).empty()) {
    event->ignore();  // the no-drop cursor
    return false;
  }
  event->setDropAction(action);
  event->accept();
  return true;
}

void CVRANViewerDlg::dragEnterEvent(QDragEnterEvent* event) { AcceptDrag(event); }

void CVRANViewerDlg::dragMoveEvent(QDragMoveEvent* event) { AcceptDrag(event); }

void CVRANViewerDlg::dropEvent(QDropEvent* event) {
  if (!AcceptDrag(event)) return;
  // The path is read again because AcceptDrag keeps only the verdict.
  const std::string path = DroppablePath(event->mimeData());
  // After the drop has returned: the source waits for it, and a playback start takes a while.
  QTimer::singleShot(0, this, [this, path] { OpenPaths({path}); });
}

void CVRANViewerDlg::ShowRecordings(RecordingKind kind, const std::vector<FileInfo>& list) {
  // A kind without a page is ignored.
  if (m_listPage[kind]) m_listPage[kind]->ShowRecordings(list);
}

void CVRANViewerDlg::ShowTitle(const std::string& name) { SetTitleText(name); }

bool CVRANViewerDlg::IsPlaying() const { return player_globals.playing != 0; }

// It differs from ShowNothingPlaying only in enabling the playback controls afterwards.
void CVRANViewerDlg::StopPlayback() {
  ShowNothingPlaying();
  EnablePlaybackControls();
}

// The running player is stopped first, then the title, times, figures and the three panes'
// playback views are cleared.
void CVRANViewerDlg::ShowNothingPlaying() {
  StopRunningPlayer();
  SetTitleText(std::string());
  m_pViewerCtl->clear_times();
  m_pVehicleInfo->OnTelemetry(0, 0, std::string());  // the panel's figures go too
  m_pFrontViewer->PlaybackStopped();
  m_pRearViewer->PlaybackStopped();
  m_pTrip->PlaybackStopped();
}

// It returns -1 when no page is marked visible.
int CVRANViewerDlg::VisibleListKind() const {
  for (int i = 0; i < 3; ++i)
    if (m_bListVisible[i]) return i;
  return -1;
}

// In full screen the label keeps its new text but stays hidden until full screen is left.
void CVRANViewerDlg::SetTitleText(const std::string& text) {
  m_staticTitle->hide();
  m_staticTitle->setText(QString::fromStdString(text));
  if (!m_bFullScreen) m_staticTitle->show();
}

bool CVRANViewerDlg::StopRunningPlayer() { return m_pViewerCtl->stop_running_player(); }

void CVRANViewerDlg::ClearGraphReferences() { m_pVehicleInfo->ClearGraphReferences(); }

void CVRANViewerDlg::ResetGraph() { m_pVehicleInfo->ResetGraph(); }

// The panes and tools are told before the player thread starts, so they are ready for its first
// frame.
void CVRANViewerDlg::StartPlayer(const std::string& path) {
  m_pFrontViewer->PlaybackStarted();
  m_pTrip->PlaybackStarted(path);
  m_evidence->RecordingStarted(path);
  m_pViewerCtl->start_player_thread(path);
}

void CVRANViewerDlg::EnablePlaybackControls() {
  m_pViewerCtl->enable_transport(true);
  for (QWidget* button : {m_btnFullScreen, m_btnSwitch, m_btnFlip, m_btnZoom}) button->setEnabled(true);
}

void CVRANViewerDlg::ToggleFullScreen() {
  // Accepted only when the whole second is at least 3 above the last accepted toggle.
  debounce_now_seconds = DebounceClockSeconds();
  // With the last accepted toggle at second 10, a toggle at 12 is dropped (10 + 2 >= 12) and one
  // at 13 goes through; the sum is formed in 64 bits.
  if (int64_t{debounce_last_seconds} + 2 >= debounce_now_seconds) return;
  debounce_last_seconds = debounce_now_seconds;

  VideoSurface* surface = m_pFrontViewer->videoSurface();
  QWidget* const chrome[] = {m_staticTitle, m_btnSwitch, m_btnMinimize, m_btnFullScreen, m_btnClose,
                             m_btnTab[0], m_btnTab[1], m_btnTab[2], m_btnVersion, m_btnFlip, m_btnZoom,
                             m_pRearViewer, m_pViewerCtl, m_pVehicleInfo};
  if (!m_bFullScreen) {
    // This size is used if the window has no screen.
    QRect screenRect(0, 0, 1080, 645);
    if (const QScreen* s = screen()) screenRect = s->geometry();
    for (QWidget* w : chrome) w->hide();
    // Only the visible list page needs hiding; the others are hidden already.
    for (int i = 0; i < 3; ++i)
      if (m_bListVisible[i]) m_listPage[i]->hide();
    // The pane and its surface are hidden while they are resized and shown once they have their
    // new size.
    surface->hide();
    m_pFrontViewer->hide();
    // The normal geometry is saved before maximising, so that leaving full screen can restore it.
    m_normalGeometry = geometry();
    showMaximized();
    // Without a window manager nothing maximises a frameless window: cover the screen directly.
    setGeometry(screenRect);
    m_pFrontViewer->setGeometry(0, 0, screenRect.width(), screenRect.height());
    surface->setGeometry(0, 0, screenRect.width(), screenRect.height());
    m_pFrontViewer->show();
    surface->show();
  } else {
    surface->hide();
    m_pFrontViewer->hide();
    showNormal();
    setGeometry(m_normalGeometry);
    m_pFrontViewer->setGeometry(0, 42, 720, 405);
    surface->setGeometry(0, 0, 720, 405);
    m_pFrontViewer->show();
    surface->show();
    for (QWidget* w : chrome) w->show();
    for (int i = 0; i < 3; ++i)
      if (m_bListVisible[i]) m_listPage[i]->show();
  }
  m_bFullScreen = !m_bFullScreen;
  update();
  // The engine is told only after the surface has its new size.
  toggle_fullscreen_video();
}

// Apart from the card overview and the evidence commands, each command does nothing unless
// something plays; full screen can also be left once playback has ended.
void CVRANViewerDlg::RunCommand(ViewerCommand command) {
  const bool playing = player_globals.playing != 0;
  switch (command) {
    case ViewerCommand::FullScreen:
      // A full screen whose playback ended (the card removed, a failed open) can still be left.
      if (playing || m_bFullScreen) ToggleFullScreen();
      break;
    case ViewerCommand::PlayPause:
      if (playing) m_pViewerCtl->toggle_play_pause();
      break;
    case ViewerCommand::SeekBack:
      if (playing) seek_relative(-5);
      break;
    case ViewerCommand::SeekForward:
      if (playing) seek_relative(5);
      break;
    case ViewerCommand::NextEvent:
    case ViewerCommand::PreviousEvent:
      if (playing) m_pTrip->JumpToEvent(command == ViewerCommand::NextEvent ? 1 : -1);
      break;
    case ViewerCommand::CardOverview: ShowCardOverview(); break;
    // Every other command, the evidence ones, goes to the evidence tools.
    default: m_evidence->Run(command); break;
  }
}

// It returns whether the key maps to a command, so callers can tell whether to consume it.
bool CVRANViewerDlg::HandleKey(int key) {
  const std::optional<ViewerCommand> command = CommandOfKey(key);
  if (command) RunCommand(*command);
  return command.has_value();
}

bool CVRANViewerDlg::eventFilter(QObject* watched, QEvent* event) {
  // Keys meant for any widget of this window pass here first, as through a pre-translation
  // step: the playback keys act for the whole window. The list pages keep Enter and Escape
  // (Enter plays the selected row); modal dialogs keep every key.
  if (event->type() != QEvent::KeyPress || QApplication::activeModalWidget()) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // Keys for other top-level windows pass untouched; the rear pane forwards its browser's keys
  // through keyPressed.
  if (!target || target->window() != this) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  // They keep PageUp and PageDown too, to page through their rows.
  const bool listKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
                       key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (listKey)
    for (CFileList* page : m_listPage)
      if (page && page->isAncestorOf(target)) return false;
  // Returning true consumes a mapped key, so the focused widget never sees it.
  return HandleKey(key);
}

// Keys that reach the window itself are handled the same way; unmapped ones go to QWidget.
void CVRANViewerDlg::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event->key()))
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

void CVRANViewerDlg::OnZoom() {
  toggle_zoom();
  // The tooltip is chosen from the zoom flag before the flag flips.
  m_btnZoom->setToolTip(LoadResourceString(m_bZoomed ? 263 : 266, ui_language));
  m_bZoomed = !m_bZoomed;
}

void CVRANViewerDlg::OnFlip() { toggle_flip(); }

void CVRANViewerDlg::OnSwitch() {
  // The engine swaps the two videos, and the rear pane's header is toggled to match.
  toggle_swap();
  m_pRearViewer->ToggleViewerHeader();
}

void CVRANViewerDlg::OnVersion() { m_versionInfo.ShowVersionInfo(this); }

void CVRANViewerDlg::SelectTab(int index) {
  // Selecting the tab that is already shown changes nothing.
  if (m_bListVisible[index]) return;
  for (int i = 0; i < 3; ++i) m_listPage[i]->setVisible(i == index);
  for (int i = 0; i < 3; ++i) m_bListVisible[i] = i == index;
  LoadTabImages();
}

void CVRANViewerDlg::AdoptDeviceFamily(DeviceModel family) {
  // Only a change of family switches the model, and the new model is saved.
  if (!SameFamily(device_model, family)) UseDeviceModel(family, true);
}

// The images are reloaded only when the model really changes; the model is saved whenever save is
// set.
void CVRANViewerDlg::UseDeviceModel(DeviceModel model, bool save) {
  const bool changed = model != device_model;
  device_model = model;
  if (save) SaveViewerModel();
  if (changed) LoadTabImages();  // the user tab shows the driver-monitoring images on KOTR4
}

// Only wParam 1 has any effect, and the result is 0 in every case.
int CVRANViewerDlg::OnFileOpenFailed(int64_t wParam, int64_t) {
  // Once closing has begun no box may come up: it would outlive the window and keep the
  // process (and its instance lock) alive.
  if (m_shutDown) return 0;
  // Unless another playback is already being started (this message then came in while the
  // failed one was stopped for it), nothing plays now.
  if (wParam == 1 && player_globals.playing) ShowNothingPlaying();
  if (wParam == 1) ShowPlainMessage(this, "The file is corrupted and connot be opened.");
  return 0;
}

bool CVRANViewerDlg::event(QEvent* e) {
  // Every ViewerMessage is consumed and true is returned; only kMsgOpenFailed is acted on.
  if (e->type() != ViewerMessage::eventType()) return QWidget::event(e);
  const auto* message = static_cast<ViewerMessage*>(e);
  switch (message->message) {
    case kMsgOpenFailed: OnFileOpenFailed(message->wparam, message->lparam); break;
    default: break;
  }
  return true;
}

void CVRANViewerDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(100, 100, 100));
  // In full screen only the grey fill is drawn: the top strip and list background images are
  // skipped.
  if (m_bFullScreen) return;
  DrawPngResource(painter, 147, 0, 0, 1080, 42);
  DrawPngResource(painter, 207, 720, 364, 360, 281);
}

void CVRANViewerDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    // Dragging the window's own surface moves it, as dragging a caption would.
    if (!windowHandle() || !windowHandle()->startSystemMove()) {
      m_dragging = true;
      m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
  }
  QWidget::mousePressEvent(event);
}

void CVRANViewerDlg::mouseMoveEvent(QMouseEvent* event) {
  // A full-screen window is never dragged.
  if (m_dragging && !m_bFullScreen) move(event->globalPosition().toPoint() - m_dragOffset);
  QWidget::mouseMoveEvent(event);
}

void CVRANViewerDlg::mouseReleaseEvent(QMouseEvent* event) {
  m_dragging = false;
  QWidget::mouseReleaseEvent(event);
}

// Shutdown happens before close, so the closeEvent that follows finds it already done.
void CVRANViewerDlg::CloseViewer() {
  ShutDown();
  close();
}

// Indexing and the overview go first; then the player thread and engine stop before the panes they
// draw into are deleted.
void CVRANViewerDlg::ShutDown() {
  if (m_shutDown) return;
  m_shutDown = true;
  qApp->removeEventFilter(this);
  // Indexing stops at once; the overview goes with the window.
  if (m_indexing) m_indexing->Stop();
  delete m_overview;
  m_overview = nullptr;
  // The engine draws into the panes' surfaces and posts to the panes: let the player thread
  // finish before any pane goes away.
  if (m_pViewerCtl) m_pViewerCtl->stop_running_player();
  player_shutdown();
  DestroyPanes();
  // The global is cleared only if it still points to this window's notifier.
  if (player_globals.main_window == m_notifier) player_globals.main_window = nullptr;
  delete m_notifier;
  m_notifier = nullptr;
}

// The trip overview goes first because it draws into the rear pane and the control panel. Each
// pointer is nulled, so ShutDown's later checks find nothing to stop.
void CVRANViewerDlg::DestroyPanes() {
  delete m_pTrip;  // it draws into the rear pane and the control panel
  m_pTrip = nullptr;
  delete m_pBackupProgress;
  m_pBackupProgress = nullptr;
  delete m_pFrontViewer;
  m_pFrontViewer = nullptr;
  delete m_pRearViewer;
  m_pRearViewer = nullptr;
  delete m_pViewerCtl;
  m_pViewerCtl = nullptr;
  delete m_pVehicleInfo;
  m_pVehicleInfo = nullptr;
}

// The close is always accepted, after the same shutdown as the close button.
void CVRANViewerDlg::closeEvent(QCloseEvent* event) {
  ShutDown();
  event->accept();
}
