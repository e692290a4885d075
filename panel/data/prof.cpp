#include "panel/data/prof.h"

#include <QTextStream>

#include "common/file_replace.h"
#include "panel/data/hpi_session.h"

namespace {

constexpr int kPeriodMs = 10000;

// Constructed before main and destroyed after it: calls made by static
// objects still find it.
Prof g_prof;

}  // namespace

void RequestStats::add(quint32 elapsedMs) {
  if (elapsedMs > max) max = elapsedMs;
  if (elapsedMs < min) min = elapsedMs;
  average += (elapsedMs - average) * 0.25;
  ++count;
}

void RequestStats::reset() {
  count = 0;
  average = 0;
  max = 0;
  min = 1000000000;
}

Prof::Prof() { connect(&m_timer, &QTimer::timeout, this, &Prof::timeout); }

Prof::~Prof() { qDeleteAll(m_entries); }

Prof& Prof::instance() { return g_prof; }

void Prof::enable(const QString& fileName) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileName = fileName;
  }
  m_enabled = true;
  m_timer.start(kPeriodMs);
}

void Prof::requestStarted(const QString& name) {
  if (!m_enabled) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  RequestStats*& entry = m_entries[name];
  if (entry == nullptr) entry = new RequestStats;
  entry->timer.start();
}

void Prof::requestFinished(const QString& name) {
  if (!m_enabled) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_entries.constFind(name);
  if (found == m_entries.constEnd()) return;
  RequestStats* entry = found.value();
  entry->add(static_cast<quint32>(entry->timer.elapsed()));
}

void Prof::timeout() {
  if (!m_enabled) return;
  dump();
  reset();
}

void Prof::dump() {
  QString text;
  QTextStream out(&text);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
    const RequestStats& s = *it.value();
    if (s.count == 0) continue;
    out << it.key() << "[" << s.count << "]: " << s.max << "/" << s.min << "/" << static_cast<qint64>(s.average)
        << " ms\n";
  }
  out << "API requests: " << hpiSession()->requestCount << "\n";
  out.flush();
  // Replaced, not rewritten in place: the name is a fixed one in /tmp, where
  // a link planted by another user must not lead the write elsewhere.
  amb::ReplaceFileContent(m_fileName.toStdString(), text.toStdString(), 0644);
}

void Prof::reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (RequestStats* s : qAsConst(m_entries)) s->reset();
}
