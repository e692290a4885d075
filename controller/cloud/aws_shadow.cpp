// The device shadow's service thread: when to publish, and the publication
// of fragments and keepalives.
#include "controller/cloud/aws_shadow.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "common/eal_log.h"
#include "controller/api/controller_hooks.h"
#include "controller/cloud/cloud_documents.h"

namespace {

constexpr std::chrono::seconds kFirstPass{30};

}  // namespace

cAmbAwsShadow::cAmbAwsShadow(cAmbMQTTDispatcher& dispatcher, cAmbCloudShadowServices& services)
    : m_Dispatcher(dispatcher), m_Services(services) {}

cAmbAwsShadow::~cAmbAwsShadow() {
  if (m_Thread.joinable()) Stop();
}

void cAmbAwsShadow::SetInterval(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(m_Link.Mutex);
  m_IntervalSeconds = seconds;
}

void cAmbAwsShadow::Start() {
  m_StopFlag = false;
  SetAmbOutletShadow(&m_Link);
  m_Thread = std::thread(&cAmbAwsShadow::ServiceThread, this);
}

void cAmbAwsShadow::Stop() {
  eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::Stop - started\n");
  m_StopFlag = true;
  if (m_Thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_Link.ConditionMutex);
      m_Link.Condition.notify_all();
    }
    m_Thread.join();
  }
  if (AmbOutletShadow() == &m_Link) SetAmbOutletShadow(nullptr);
  m_StopFlag = false;
  eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::Stop - finished\n");
}

void cAmbAwsShadow::ServiceThread() {
  std::unique_lock<std::mutex> lock(m_Link.Mutex);
  for (bool first = true; !m_StopFlag; first = false) {
    m_Link.ChangedOutlets = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + (first ? kFirstPass : std::chrono::seconds(m_IntervalSeconds));
    {
      // The condition's mutex is taken before the mask's is released: a
      // switch or a Stop in between waits for the wait to begin, so its
      // notification is not lost. Any wake-up (a switch, Stop, a step of
      // the wall clock, the deadline) ends the wait.
      std::unique_lock<std::mutex> wait(m_Link.ConditionMutex);
      lock.unlock();
      if (!m_StopFlag) m_Link.Condition.wait_until(wait, deadline);
    }
    if (m_StopFlag) return;
    // Not under the mask's mutex: the dispatcher's mutex is held by a direct
    // method, which may switch an outlet.
    if (!m_Dispatcher.Connected()) {
      eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::ServiceThread: MQTT dispatcher is not connected yet\n");
      lock.lock();
      continue;
    }
    lock.lock();
    while (!m_StopFlag) {
      const uint64_t mask = m_Link.ChangedOutlets;
      m_Link.ChangedOutlets = 0;
      lock.unlock();
      eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::ServiceThread: outlet mask=%llx\n", static_cast<unsigned long long>(mask));
      PublishingPass(mask);
      lock.lock();
      if (m_Link.ChangedOutlets == 0) break;
    }
  }
}

void cAmbAwsShadow::PublishingPass(uint64_t mask) {
  for (uint32_t fragment = 0; !m_StopFlag && !AmbHookStopRequested(); ++fragment) {
    AmbJson document;
    if (RetrieveAndMergeData(document, fragment, mask) == 0) break;
    if (document.is_null() || document.empty()) continue;
    const bool published = PublishFragment(document);
    if (published) KeepFragment();
    fputs(CloudDocumentText(document).c_str(), stdout);
    fflush(stdout);
    eal_log(EAL_ZONE_INFO, "cAmbAwsShadow::ServiceThread: publish for fragment %d returns %d\n",
            static_cast<int>(fragment), published ? 1 : 0);
  }
  PublishKeepalive();
}

void cAmbAwsShadow::PublishKeepalive() {
  std::string topic = m_Dispatcher.GetTopicPrefix();
  const size_t at = topic.find("/event/json");
  if (at != std::string::npos) topic.erase(at);
  topic += !topic.empty() && topic.back() == '/' ? "keepalive" : "/keepalive";
  m_Dispatcher.PublishAsync(topic, "{}", 0);
}

bool cAmbAwsShadow::PublishFragment(const AmbJson& document) {
  AmbJson payload = document;
  if (!m_Dispatcher.Azure()) payload = {{"state", {{"reported", document}}}};
  return m_Dispatcher.PublishAsync(m_Dispatcher.ShadowUpdateTopic(), CloudDocumentText(payload, -1), 0);
}
