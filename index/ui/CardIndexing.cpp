#include "CardIndexing.h"

#include "QueuedCall.h"

CardIndexing::CardIndexing(std::string storeFolder, QObject* parent)
    : QObject(parent), m_storeFolder(std::move(storeFolder)) {}

CardIndexing::~CardIndexing() {
  // The cancelled pass ends within the recording being read; its reports posted meanwhile
  // are dropped with this object.
  m_indexer.reset();
}

void CardIndexing::SetScanner(CardIndexer::Scanner scanner) {
  m_scanner = std::move(scanner);
  if (!m_running) m_indexer.reset();  // made again, with it, at the next start
}

void CardIndexing::Start(const std::string& root, std::vector<std::string> first) {
  if (root == m_root && running()) return;
  const bool moved = root != m_root;
  m_root = root;
  m_first = std::move(first);
  m_done = m_total = 0;
  if (moved) {
    m_report = {};
    emit rootChanged();
  }
  if (m_running) {
    m_indexer->Cancel();
    m_stale = true;
    m_pending = true;
    return;
  }
  Launch();
}

void CardIndexing::Stop() {
  m_pending = false;
  if (m_running) {
    m_indexer->Cancel();
    m_stale = true;
  }
  if (m_root.empty()) return;
  m_root.clear();
  m_report = {};
  m_done = m_total = 0;
  emit rootChanged();
}

void CardIndexing::Cancel() {
  m_pending = false;
  if (m_running) m_indexer->Cancel();
}

void CardIndexing::Launch() {
  if (!m_indexer) {
    // The callbacks run on the worker thread; their work is done on this object's.
    CardIndexer::Callbacks callbacks;
    callbacks.progress = [this](int done, int total) {
      post_queued_call(this, [this, done, total] { OnProgress(done, total); });
    };
    callbacks.finished = [this](const IndexReport& report) {
      post_queued_call(this, [this, report] { OnFinished(report); });
    };
    m_indexer = std::make_unique<CardIndexer>(m_storeFolder, std::move(callbacks), m_scanner);
  }
  m_running = true;
  m_stale = false;
  m_pending = false;
  // The last pass has reported its end: Start only joins a thread that is done.
  m_indexer->Start(m_root, m_first);
}

void CardIndexing::OnProgress(int done, int total) {
  if (m_stale) return;
  m_done = done;
  m_total = total;
  emit progressed(done, total);
}

void CardIndexing::OnFinished(const IndexReport& report) {
  m_running = false;
  if (m_pending) {
    Launch();
    return;
  }
  if (m_stale) {
    m_stale = false;
    return;
  }
  m_report = report;
  emit finished();
}
