/*
 * Shows one card's index in a window of its own: a list of drives, the events of the selected ones
 * (or of all), and their routes and event pins on a web map, all built from the summaries that
 * IndexStore holds for the card CardIndexing is working on. Reload reads those summaries into a
 * fresh CardOverview and then refills the drives, the events, the map and the progress line in
 * that order, because the events list depends on which drives are selected and the map on which
 * events are listed. CardIndexing's signals reload the window while it is visible; while it is
 * hidden they only set m_stale, and ShowWindow then catches up. Reloads during a pass are held to
 * one a second by a single-shot timer. Clicks on an event row, a route, a pin or a place menu
 * entry all end in m_play with a recording file and a tick.
 */
#include "CardOverviewWindow.h"

#include "CWebBrowser2.h"
#include "CardIndexing.h"
#include "CardKey.h"
#include "InternetConnection.h"
#include "MapPage.h"
#include "OverviewMapBridge.h"
#include "PrivateProfile.h"
#include "UiLanguage.h"
#include "ViewerConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace {

constexpr const char* kGeometryKey = "OverviewGeometry";  // "x,y,width,height" in Config.ini

// The language is looked at on each call, so texts set once in the constructor stay in the
// language that was current then.
QString Tr(const char* english, const char* korean) {
  return QString::fromUtf8(ui_language == kLangKorean ? korean : english);
}

QString KindName(EventKind kind) {
  // Indexed by the kind's value, so this table must follow EventKind's order and hold
  // kEventKindCount entries; the English names come from EventKindName instead.
  static constexpr const char* kKorean[kEventKindCount] = {
      "차선 이탈", "앞차 근접", "보행자", "졸음", "주의 분산", "하품", "통화", "흡연", "급제동", "급가속", "충격"};
  return ui_language == kLangKorean ? QString::fromUtf8(kKorean[static_cast<int>(kind)])
                                    : QString::fromLatin1(EventKindName(kind));
}

// Civil seconds (the camera's clock, counted as UTC) as a date and time.
QDateTime CivilTime(double seconds) {
  // floor before the cast rounds a fraction down even below zero: -0.5 becomes -1, where the cast
  // alone would give 0.
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), Qt::UTC);
}

// Midnight UTC of `date`, on the same clock as CivilTime, so date bounds compare directly with
// event times.
double CivilSeconds(const QDate& date) { return static_cast<double>(QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch()); }

// A fixed English locale gives the same grouping on every system, e.g. 12345 as "12,345".
QString Count(int n) { return QLocale(QLocale::English).toString(n); }

QString Duration(double seconds) {
  // Negatives show as 0, and seconds are rounded to the nearest whole one: 3725.4 gives "1:02:05".
  // Hours are neither padded nor wrapped at 24, so 90000 gives "25:00:00".
  const int s = static_cast<int>(std::lround(std::max(0.0, seconds)));
  return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Distance(double metres) {
  // The test uses the unrounded value, so 999.6 shows as "1000 m". From 1000 on there is one
  // decimal: 12345 gives "12.3 km".
  return metres < 1000 ? QStringLiteral("%1 m").arg(std::lround(metres))
                       : QStringLiteral("%1 km").arg(metres / 1000, 0, 'f', 1);
}

// A negative speed is the -1 that summaries use for unknown.
QString Speed(double kmh) { return kmh < 0 ? QStringLiteral("-") : QStringLiteral("%1 km/h").arg(std::lround(kmh)); }

QString FileName(const RecordingFile& file) {
  // Only the last path component is shown, so two recordings with the same name in different
  // folders look alike.
  return QString::fromStdString(std::filesystem::path(file.path).filename().string());
}

// "Harsh braking 1, Impact 2": the kinds of a drive's events.
QString KindCounts(const Drive& drive) {
  QStringList parts;
  for (int k = 0; k < kEventKindCount; ++k)
    if (drive.event_counts[k]) parts << QStringLiteral("%1 %2").arg(KindName(EventKind(k))).arg(drive.event_counts[k]);
  return parts.join(QStringLiteral(", "));
}

}  // namespace

CardOverviewWindow::CardOverviewWindow(CardIndexing& indexing, Play play, QWidget* parent)
    : QWidget(parent, Qt::Window), m_indexing(indexing), m_play(std::move(play)),
      m_overview(std::make_unique<CardOverview>(std::vector<RecordingSummary>{})) {
  setObjectName(QStringLiteral("cardOverview"));
  setWindowTitle(Tr("Card overview", "카드 개요"));

  m_progressLabel = new QLabel(this);
  m_progressBar = new QProgressBar(this);
  m_progressBar->setTextVisible(false);
  m_progressBar->setMaximumWidth(240);
  m_cancel = new QPushButton(Tr("Cancel", "취소"), this);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(m_progressLabel, 1);
  progressRow->addWidget(m_progressBar);
  progressRow->addWidget(m_cancel);
  // root() stays set, so the progress line switches to its cancelled text once the pass reports
  // its end.
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_indexing.Cancel(); });

  m_drives = new QTreeWidget(this);
  m_drives->setRootIsDecorated(false);
  // Several drives can be selected; FillEvents merges their events and ShowOnMap draws each of
  // them.
  m_drives->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_drives->setHeaderLabels({Tr("Date", "날짜"), Tr("Start", "시작"), Tr("End", "종료"), Tr("Duration", "주행 시간"),
                             Tr("Distance", "거리"), Tr("Max", "최고 속도"), Tr("Average", "평균 속도"),
                             Tr("Events", "이벤트"), Tr("Recordings", "영상")});
  m_drives->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  m_kind = new QComboBox(this);
  // The item data -1 means no kind filter; each other entry carries its kind's value, which
  // FillEvents reads back.
  m_kind->addItem(Tr("All events", "모든 이벤트"), -1);
  for (int k = 0; k < kEventKindCount; ++k) m_kind->addItem(KindName(EventKind(k)), k);
  m_fromOn = new QCheckBox(Tr("From", "시작일"), this);
  m_from = new QDateEdit(this);
  m_toOn = new QCheckBox(Tr("To", "종료일"), this);
  m_to = new QDateEdit(this);
  for (QDateEdit* date : {m_from, m_to}) {
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    // The date edits stay disabled until their box is ticked, and refilter enables them.
    date->setEnabled(false);
  }
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(m_kind);
  filterRow->addSpacing(12);
  filterRow->addWidget(m_fromOn);
  filterRow->addWidget(m_from);
  filterRow->addWidget(m_toOn);
  filterRow->addWidget(m_to);
  filterRow->addStretch(1);

  m_events = new QTreeWidget(this);
  m_events->setRootIsDecorated(false);
  m_events->setHeaderLabels({Tr("Time", "시각"), Tr("Event", "이벤트"), Tr("Speed", "속도"), Tr("Recording", "영상")});
  m_events->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_events->setToolTip(Tr("Double-click an event to play it from 3 s before",
                          "이벤트를 두 번 클릭하면 3초 전부터 재생합니다"));

  auto* eventsPane = new QWidget(this);
  auto* eventsLayout = new QVBoxLayout(eventsPane);
  eventsLayout->setContentsMargins(0, 0, 0, 0);
  eventsLayout->addLayout(filterRow);
  eventsLayout->addWidget(m_events, 1);

  auto* lists = new QSplitter(Qt::Vertical, this);
  lists->addWidget(m_drives);
  lists->addWidget(eventsPane);

  // The map page works without a connection too: it then asks for no tiles and draws the
  // routes on its plain background.
  m_map = new CWebBrowser2(this);
  m_map->setToolTip(Tr("Click a route to play that moment; right-click for what happened at a place",
                       "경로를 클릭하면 그 순간을 재생합니다. 오른쪽 클릭: 이 곳에서 있었던 일"));
  m_bridge = new OverviewMapBridge(this);
  auto* channel = new QWebChannel(m_map);
  channel->registerObject(QStringLiteral("viewer"), m_bridge);
  m_map->page()->setWebChannel(channel);
  // Every page load gets the current drives again, framed, because a freshly loaded page holds
  // none.
  connect(m_map, &QWebEngineView::loadFinished, this, [this] { ShowOnMap(true); });
  m_map->Navigate(PageLocation(QStringLiteral("html/overviewmap.html")), InternetConnected());

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(lists);
  split->addWidget(m_map);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  split->setSizes({620, 580});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(progressRow);
  layout->addWidget(split, 1);

  m_placeMenu = new QMenu(this);

  // A pass reports after each recording; this timer makes the window re-read the index at most
  // about once a second instead.
  m_refresh = new QTimer(this);
  m_refresh->setSingleShot(true);
  m_refresh->setInterval(1000);
  // Reload(false) keeps the map's current view while the data grows.
  connect(m_refresh, &QTimer::timeout, this, [this] { Reload(false); });

  connect(&m_indexing, &CardIndexing::rootChanged, this, [this] {
    // When hidden, the root is only marked for a later ShowWindow, which reframes if the root has
    // changed by then.
    if (isVisible()) Reload(true); else m_stale = true;
  });
  connect(&m_indexing, &CardIndexing::progressed, this, [this] {
    ShowProgress();
    if (!isVisible())
      m_stale = true;
    else if (!m_refresh->isActive())
      m_refresh->start();
  });
  // A pass that ends keeps the map's framing.
  connect(&m_indexing, &CardIndexing::finished, this, [this] {
    if (isVisible()) Reload(false); else m_stale = true;
  });

  connect(m_drives, &QTreeWidget::itemSelectionChanged, this, [this] {
    FillEvents();
    ShowOnMap(true);
  });
  connect(m_events, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { PlayEvent(m_events->indexOfTopLevelItem(item)); });
  // A filter change redraws the map without reframing it; a change of selected drives reframes it.
  const auto refilter = [this] {
    m_from->setEnabled(m_fromOn->isChecked());
    m_to->setEnabled(m_toOn->isChecked());
    FillEvents();
    ShowOnMap(false);
  };
  connect(m_kind, &QComboBox::currentIndexChanged, this, refilter);
  connect(m_fromOn, &QCheckBox::toggled, this, refilter);
  connect(m_toOn, &QCheckBox::toggled, this, refilter);
  connect(m_from, &QDateEdit::dateChanged, this, refilter);
  connect(m_to, &QDateEdit::dateChanged, this, refilter);

  connect(m_bridge, &OverviewMapBridge::routeClicked, this, [this](int recording, int tick) { PlayRecording(recording, tick); });
  connect(m_bridge, &OverviewMapBridge::pinClicked, this, [this](int event) { PlayEvent(event); });
  connect(m_bridge, &OverviewMapBridge::placeAsked, this, &CardOverviewWindow::WhatHappenedHere);
}

CardOverviewWindow::~CardOverviewWindow() = default;

void CardOverviewWindow::ShowWindow() {
  // The saved place is applied only on the first show; after that the window keeps wherever it was
  // last.
  if (!m_placed) {
    m_placed = true;
    const QStringList saved =
        QString::fromStdString(ReadPrivateProfileString(kConfigFile, kConfigSection, kGeometryKey, ""))
            .split(QLatin1Char(','));
    QRect place;
    if (saved.size() == 4) place = QRect(saved[0].toInt(), saved[1].toInt(), saved[2].toInt(), saved[3].toInt());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // A place on no screen any more (another monitor, a smaller screen) is not taken.
    if (place.width() < 200 || place.height() < 150 || !desktop.intersects(place)) {
      place = QRect(0, 0, std::min(1200, desktop.width()), std::min(760, desktop.height()));
      place.moveCenter(desktop.center());
    }
    setGeometry(place);
  }
  show();
  raise();
  activateWindow();
  // Reloads only if a signal arrived while the window was hidden; it reframes only when the root
  // changed in the meantime.
  if (m_stale) Reload(m_root != m_indexing.root());
}

void CardOverviewWindow::hideEvent(QHideEvent* event) {
  // Saved on every hide, closing the window included.
  SaveGeometry();
  QWidget::hideEvent(event);
}

void CardOverviewWindow::SaveGeometry() {
  const QRect place = geometry();
  const QString text = QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
  WritePrivateProfileString(kConfigFile, kConfigSection, kGeometryKey, text.toStdString());
}

void CardOverviewWindow::Reload(bool frame) {
  m_stale = false;
  m_refresh->stop();
  // A new root makes the old rows meaningless, so the selection is dropped and the map is
  // reframed.
  if (m_indexing.root() != m_root) {
    m_root = m_indexing.root();
    m_key = m_root.empty() ? std::string() : CardKeyOf(m_root);
    m_drives->clearSelection();
    frame = true;
  }
  std::vector<RecordingSummary> summaries;
  // The store is opened once, while path() is still empty, and that connection is used from then
  // on.
  if (!m_key.empty() && (!m_store.path().empty() || m_store.Open(m_indexing.storeFolder()))) {
    // A card not indexed yet has no summaries; nothing is made for it here.
    if (const auto card = m_store.Card(m_key)) m_store.Summaries(*card, summaries);
  }
  // The whole overview is replaced, so drive and recording indices from before mean nothing now;
  // FillDrives and FillEvents have to run before anything else uses them.
  m_overview = std::make_unique<CardOverview>(std::move(summaries));
  setWindowTitle(m_root.empty() ? Tr("Card overview", "카드 개요")
                                : Tr("Card overview", "카드 개요") + QStringLiteral(" - ") +
                                      QString::fromStdString(m_root));
  FillDrives();
  FillEvents();
  ShowOnMap(frame);
  ShowProgress();
}

void CardOverviewWindow::FillDrives() {
  // The drives selected stay selected, known by their start.
  std::set<double> selected;
  // Drives are matched by the start time kept in their row's UserRole, read before the rows are
  // cleared; two drives with the same start would both stay selected.
  for (int row : SelectedDrives()) selected.insert(m_drives->topLevelItem(row)->data(0, Qt::UserRole).toDouble());
  // This stops every new item from firing itemSelectionChanged, which would run FillEvents and
  // ShowOnMap halfway through the fill; Reload calls both afterwards.
  const QSignalBlocker block(m_drives);
  m_drives->clear();
  const std::vector<Drive>& drives = m_overview->drives();
  for (size_t d = 0; d < drives.size(); ++d) {
    const Drive& drive = drives[d];
    auto* item = new QTreeWidgetItem(m_drives);
    const QDateTime start = CivilTime(drive.start), end = CivilTime(drive.end);
    item->setText(0, start.toString(QStringLiteral("yyyy-MM-dd")));
    item->setText(1, start.toString(QStringLiteral("HH:mm:ss")));
    item->setText(2, end.toString(QStringLiteral("HH:mm:ss")));
    item->setText(3, Duration(drive.Seconds()));
    item->setText(4, Distance(drive.metres));
    item->setText(5, Speed(drive.max_kmh));
    item->setText(6, Speed(drive.average_moving_kmh));
    item->setText(7, QString::number(drive.EventCount()));
    item->setToolTip(7, KindCounts(drive));
    item->setText(8, QString::number(drive.recordings.size()));
    // Columns 3 to 8 hold numbers and are right-aligned.
    for (int c = 3; c < 9; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, drive.start);
    if (selected.count(drive.start)) item->setSelected(true);
  }
}

// The rows are the drives, in the overview's order.
std::vector<int> CardOverviewWindow::SelectedDrives() const {
  std::vector<int> drives;
  for (int row = 0; row < m_drives->topLevelItemCount(); ++row)
    if (m_drives->topLevelItem(row)->isSelected()) drives.push_back(row);
  return drives;
}

void CardOverviewWindow::FillEvents() {
  EventFilter filter;
  if (const int kind = m_kind->currentData().toInt(); kind >= 0) filter.kinds.insert(EventKind(kind));
  if (m_fromOn->isChecked()) filter.from = CivilSeconds(m_from->date());
  if (m_toOn->isChecked()) filter.to = CivilSeconds(m_to->date().addDays(1));  // the whole day
  m_listedEvents.clear();
  const std::vector<int> drives = SelectedDrives();
  // With no drive selected, one call lists the whole card in the order Events gives. With a
  // selection, each drive is queried on its own and the merged list is sorted newest first.
  if (drives.empty()) {
    m_listedEvents = m_overview->Events(filter);
  } else {
    for (int d : drives) {
      filter.drive = d;
      const std::vector<CardEvent> events = m_overview->Events(filter);
      m_listedEvents.insert(m_listedEvents.end(), events.begin(), events.end());
    }
    // The sort is stable, so events at the same time keep the order of the drives they came from.
    std::stable_sort(m_listedEvents.begin(), m_listedEvents.end(),
                     [](const CardEvent& a, const CardEvent& b) { return a.time > b.time; });
  }
  // Row i of m_events is m_listedEvents[i]; PlayEvent and the map pins' ids rely on that.
  m_events->clear();
  for (const CardEvent& e : m_listedEvents) {
    auto* item = new QTreeWidgetItem(m_events);
    item->setText(0, CivilTime(e.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    item->setText(1, KindName(e.event.kind));
    item->setText(2, Speed(e.event.kmh));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, FileName(m_overview->recordings()[e.recording].file));
  }
}

void CardOverviewWindow::ShowOnMap(bool frame) {
  // Before the page has loaded, there is nothing to draw into.
  if (!m_map->HasDocument()) return;  // the page shows them once it has loaded
  std::vector<int> shown = SelectedDrives();
  // With no drive selected, every drive is drawn.
  if (shown.empty())
    for (size_t d = 0; d < m_overview->drives().size(); ++d) shown.push_back(static_cast<int>(d));
  QJsonArray drives;
  for (int d : shown) {
    const Drive& drive = m_overview->drives()[d];
    // Event and manual recordings copy the normal ones' road: drawn only where a drive has
    // nothing else (recorded while parked).
    const bool normal = std::any_of(drive.recordings.begin(), drive.recordings.end(),
                                    [this](int r) { return m_overview->recordings()[r].file.kind == Normal; });
    QJsonArray routes;
    for (int r : drive.recordings) {
      const RecordingSummary& summary = m_overview->recordings()[r];
      if (summary.route.empty() || (normal && summary.file.kind != Normal)) continue;
      QJsonArray points;
      for (const RoutePoint& p : summary.route)
        points.append(QJsonArray{p.tick, p.latitude, p.longitude, p.kmh, p.starts_segment});
      // The id is the recording's index in the overview; routeClicked hands it back to
      // PlayRecording.
      routes.append(QJsonObject{{QStringLiteral("id"), r}, {QStringLiteral("points"), points}});
    }
    drives.append(QJsonObject{{QStringLiteral("id"), d}, {QStringLiteral("routes"), routes}});
  }
  QJsonArray events;
  for (size_t i = 0; i < m_listedEvents.size(); ++i) {
    const CardEvent& e = m_listedEvents[i];
    // Events without a fix get no pin, but the others keep their listed index as id, so the ids
    // can skip numbers.
    if (!e.event.fix) continue;
    const QString label = CivilTime(e.time).toString(QStringLiteral("HH:mm:ss ")) + KindName(e.event.kind);
    events.append(QJsonObject{{QStringLiteral("id"), static_cast<int>(i)},
                              {QStringLiteral("lat"), e.event.latitude},
                              {QStringLiteral("lon"), e.event.longitude},
                              {QStringLiteral("label"), label}});
  }
  const QJsonObject data{{QStringLiteral("drives"), drives}, {QStringLiteral("events"), events}};
  // The compact JSON goes straight into the script as an object literal.
  m_map->ExecScript(QStringLiteral("ShowDrives(%1, %2)")
                        .arg(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)),
                             frame ? QStringLiteral("true") : QStringLiteral("false")));
}

void CardOverviewWindow::ShowProgress() {
  const bool running = m_indexing.running();
  const IndexReport& report = m_indexing.report();
  QString text;
  // A running pass comes before the last report, so an old error or cancel stays hidden while a
  // new pass runs. The last case counts what this window has loaded, which can lag behind the
  // index until the next reload.
  if (m_indexing.root().empty())
    text = Tr("No card or folder is open.", "열린 카드나 폴더가 없습니다.");
  else if (running && m_indexing.total() == 0)
    text = Tr("Indexing: listing the recordings...", "색인 중: 영상 목록을 읽는 중...");
  else if (running)
    text = Tr("Indexing: %1 of %2", "색인 중: %2개 중 %1개").arg(Count(m_indexing.done()), Count(m_indexing.total()));
  else if (!report.error.empty())
    text = Tr("Indexing stopped: %1", "색인 중단: %1").arg(QString::fromStdString(report.error));
  else if (report.cancelled)
    text = Tr("Indexing cancelled at %1 of %2", "색인 취소됨: %2개 중 %1개")
               .arg(Count(m_indexing.done()), Count(m_indexing.total()));
  else
    text = Tr("%1 recordings indexed, %2 drives", "영상 %1개 색인됨, 주행 %2회")
               .arg(Count(static_cast<int>(m_overview->recordings().size())),
                    Count(static_cast<int>(m_overview->drives().size())));
  m_progressLabel->setText(text);
  m_progressBar->setVisible(running);
  m_cancel->setVisible(running);
  // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
  m_progressBar->setRange(0, std::max(1, m_indexing.total()));
  m_progressBar->setValue(m_indexing.done());
}

void CardOverviewWindow::PlayRecording(int recording, int tick) {
  // The index can come from the map page, so it is checked against the loaded recordings.
  if (recording < 0 || recording >= static_cast<int>(m_overview->recordings().size())) return;
  // A negative tick, such as an event near a recording's start less the lead, plays from the
  // beginning.
  m_play(m_overview->recordings()[recording].file, std::max(0, tick));
}

void CardOverviewWindow::PlayEvent(int row) {
  if (row < 0 || row >= static_cast<int>(m_listedEvents.size())) return;
  const CardEvent& e = m_listedEvents[row];
  // Play starts kLeadTicks before the event tick.
  PlayRecording(e.recording, e.event.tick - kLeadTicks);
}

void CardOverviewWindow::WhatHappenedHere(double latitude, double longitude) {
  m_placeMenu->clear();
  QAction* title = m_placeMenu->addAction(
      Tr("What happened here (within %1 m)", "이 곳에서 있었던 일 (%1 m 이내)").arg(kDefaultNearMetres));
  // The title is disabled, so it only labels the menu and cannot be chosen.
  title->setEnabled(false);
  m_placeMenu->addSeparator();
  // These are the moments whose fixes lie within kDefaultNearMetres of the clicked point.
  const std::vector<NearMoment> moments = m_overview->Near(latitude, longitude, kDefaultNearMetres);
  if (moments.empty()) m_placeMenu->addAction(Tr("No drive passed here", "지나간 주행이 없습니다"))->setEnabled(false);
  for (const NearMoment& m : moments) {
    const RecordingFile& file = m_overview->recordings()[m.recording].file;
    QAction* action = m_placeMenu->addAction(QStringLiteral("%1   %2   %3 m")
                                                 .arg(CivilTime(m.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                      FileName(file))
                                                 .arg(std::lround(m.metres)));
    // The recording itself, not its place in the overview: the index may be read again meanwhile.
    connect(action, &QAction::triggered, this, [this, file, tick = m.tick] { m_play(file, std::max(0, tick)); });
  }
  // popup returns at once; the chosen entry's triggered connection does the playing.
  m_placeMenu->popup(QCursor::pos());
}
