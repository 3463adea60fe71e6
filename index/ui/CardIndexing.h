// The index of the card or folder the main window lists, kept up to date on a worker thread
// while the viewer is used: one pass at a time, its progress and end handed to the
// user-interface thread. Nothing here waits for the worker: a pass that has to make way
// (another card, the card gone, the user's cancel) is cancelled, and a start asked for
// meanwhile begins once the cancelled pass has reported its end.
#pragma once

#include "CardIndexer.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CardIndexing : public QObject {
  Q_OBJECT
public:
  // `storeFolder`: where the index database is (IndexStore::DefaultFolder() for the user's).
  explicit CardIndexing(std::string storeFolder, QObject* parent = nullptr);
  ~CardIndexing() override;  // cancels a pass and lets it end

  const std::string& storeFolder() const { return m_storeFolder; }
  // How the recordings are read, from the next pass on: a test or a benchmark wraps
  // ScanRecording (a slower card).
  void SetScanner(CardIndexer::Scanner scanner);

  // Brings the index of `root` (a card root or a folder) up to date, reading `first` (paths
  // relative to `root`) before the others; nothing changes while a pass over `root` runs.
  void Start(const std::string& root, std::vector<std::string> first);
  // The card or folder went away: the pass stops and nothing is indexed any more.
  void Stop();
  // The user stops the pass; root() stays, and the next Start goes on where it stopped.
  void Cancel();

  // The card or folder indexed, empty when none.
  const std::string& root() const { return m_root; }
  // A pass over root() runs.
  bool running() const { return m_running && !m_stale; }
  int done() const { return m_done; }    // recordings stored of those on the card
  int total() const { return m_total; }  // 0 until the pass has listed the card
  // The last pass over root() that ended; default until one has.
  const IndexReport& report() const { return m_report; }

signals:
  void rootChanged();
  void progressed(int done, int total);
  void finished();

private:
  void Launch();
  void OnProgress(int done, int total);
  void OnFinished(const IndexReport& report);

  const std::string m_storeFolder;
  CardIndexer::Scanner m_scanner = ScanRecording;
  std::unique_ptr<CardIndexer> m_indexer;
  std::string m_root;
  std::vector<std::string> m_first;
  bool m_running = false;  // a pass has begun and its end has not come back yet
  bool m_stale = false;    // that pass was cancelled to make way: its reports are dropped
  bool m_pending = false;  // a pass over m_root begins once the stale one has ended
  int m_done = 0;
  int m_total = 0;
  IndexReport m_report;
};
