// The card overview: the drives of the card or folder the main window lists, newest first,
// with their figures; the events of the drives selected (of the whole card when none is), by
// kind and date; and a map of the drives' routes coloured by speed with a pin per event. A
// double-click on an event plays its recording from 3 s before it, a click on a route plays
// that moment, and a right-click on the map lists every moment a drive passed within 50 m of
// the place. While the card is being indexed the window shows how far it is and refreshes as
// recordings come in.
//
// An ordinary top-level window with the system's title bar; its size and place are kept in
// Config.ini. It reads the index through a database connection of its own.
#pragma once

#include "CardOverview.h"
#include "IndexStore.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CardIndexing;
class CWebBrowser2;
class OverviewMapBridge;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CardOverviewWindow : public QWidget {
  Q_OBJECT
public:
  // Plays `file`, a recording of the card indexed, from `tick` (tenths of a second) on.
  using Play = std::function<void(const RecordingFile& file, int tick)>;

  // How far before an event its playback starts, in tenths of a second.
  static constexpr int kLeadTicks = 30;

  CardOverviewWindow(CardIndexing& indexing, Play play, QWidget* parent = nullptr);
  ~CardOverviewWindow() override;

  // Shows the window where it was last (raised when already shown), up to date.
  void ShowWindow();

  // A right-click on the map at this place: the menu of the moments a drive passed near it.
  void WhatHappenedHere(double latitude, double longitude);
  // Plays the event of row `row` of the events list from kLeadTicks before it.
  void PlayEvent(int row);

  // What the window shows (tests read it back).
  const CardOverview& overview() const { return *m_overview; }
  QTreeWidget* drivesList() const { return m_drives; }
  QTreeWidget* eventsList() const { return m_events; }
  QComboBox* kindFilter() const { return m_kind; }
  QCheckBox* fromFilter() const { return m_fromOn; }
  QDateEdit* fromDate() const { return m_from; }
  QCheckBox* toFilter() const { return m_toOn; }
  QDateEdit* toDate() const { return m_to; }
  QLabel* progressLabel() const { return m_progressLabel; }
  QProgressBar* progressBar() const { return m_progressBar; }
  QPushButton* cancelButton() const { return m_cancel; }
  CWebBrowser2* map() const { return m_map; }
  QMenu* placeMenu() const { return m_placeMenu; }

protected:
  void hideEvent(QHideEvent* event) override;

private:
  // Reads the card's summaries again and refills everything; `frame` fits the map to what it shows.
  void Reload(bool frame);
  void FillDrives();
  void FillEvents();
  void ShowOnMap(bool frame);
  void ShowProgress();
  std::vector<int> SelectedDrives() const;
  void PlayRecording(int recording, int tick);
  void SaveGeometry();

  CardIndexing& m_indexing;
  const Play m_play;
  IndexStore m_store;
  std::string m_root;  // whose index is shown
  std::string m_key;   // its card key
  std::unique_ptr<CardOverview> m_overview;
  std::vector<CardEvent> m_listedEvents;  // the events list's rows
  bool m_placed = false;  // the saved size and place have been applied
  bool m_stale = true;    // the index changed while the window was hidden

  QLabel* m_progressLabel;
  QProgressBar* m_progressBar;
  QPushButton* m_cancel;
  QTreeWidget* m_drives;
  QComboBox* m_kind;
  QCheckBox* m_fromOn;
  QDateEdit* m_from;
  QCheckBox* m_toOn;
  QDateEdit* m_to;
  QTreeWidget* m_events;
  CWebBrowser2* m_map;
  OverviewMapBridge* m_bridge;
  QMenu* m_placeMenu;
  QTimer* m_refresh;  // refreshes at most once a second while recordings come in
};
