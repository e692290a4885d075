/*
 * Drives one subscriber's deliveries as a loop. Push or Startoff leads to SendNext, which claims
 * the head and calls SendRetry; the sender's result returns through OnSendResult, which pops the
 * head, arms the timer for another SendRetry, or applies the retry policy. mutex_ covers the list
 * and its flags, but is released before the sender or the service is called.
 */
#include "redfish/event_queue.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "common/eal_log.h"
#include "redfish/event_destination.h"
#include "redfish/event_record.h"
#include "redfish/event_service.h"
#include "redfish/http_listener.h"

namespace {

enum Policy { kTerminateAfterRetry = 0, kSuspendRetries = 1, kRetryForever = 2 };

}  // namespace

// A steady timer: a change of the wall clock neither hurries nor delays a
// retry.
struct EventQueue::Timer {
  boost::asio::steady_timer timer{HttpIoService()};
};

EventQueue::EventQueue(std::shared_ptr<EventDestination> subscription, std::shared_ptr<EventSender> sender,
                       std::weak_ptr<EventService> service)
    : subscription_(std::move(subscription)),
      sender_(std::move(sender)),
      service_(std::move(service)),
      timer_(std::make_unique<Timer>()) {}

// The timer's destruction cancels a pending wait (its handler holds only a
// weak reference), the sender's cancels the post under way.
EventQueue::~EventQueue() = default;

bool EventQueue::Suspended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return suspended_;
}

size_t EventQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

void EventQueue::Push(const std::shared_ptr<EventRecord>& record, bool start) {
  auto event = std::make_shared<Event>();
  event->AddRecord(record);
  // The context text is taken at the push, so a later PATCH does not alter events already queued.
  event->Context = subscription_->GetContext();
  bool kick = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.size() >= kMaxEvents) {
      // The head may be on its way: the oldest one still waiting goes.
      const size_t oldest = headActive_ || suspended_ ? 1 : 0;
      // With 1000 events and the head on its way, index 1 goes and the append below brings the
      // size back to 1000.
      if (oldest < events_.size()) events_.erase(events_.begin() + static_cast<ptrdiff_t>(oldest));
      if (!overflowLogged_) {
        eal_log(EAL_ZONE_WARNING, "Event queue of subscription %s is full, dropping its oldest events\n",
                subscription_->GetId().c_str());
        overflowLogged_ = true;
      }
    }
    events_.push_back(std::move(event));
    // Only a push into an empty queue kicks; later events are reached by SendNext after each pop.
    // Events pushed without start wait for Startoff.
    kick = start && events_.size() == 1;
  }
  if (kick) Startoff();
}

void EventQueue::Startoff() {
  boost::asio::post(HttpIoService(), [weak = weak_from_this()] {
    if (const std::shared_ptr<EventQueue> queue = weak.lock()) queue->SendNext(false);
  });
}

void EventQueue::SendNext(bool pop) {
  const std::shared_ptr<EventService> service = service_.lock();
  const int64_t attempts = service ? service->GetDeliveryRetryAttempts() : 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pop) {
      if (!events_.empty()) events_.pop_front();
      // Cleared and set again under one lock, so a concurrent Startoff cannot slip in a second
      // post.
      headActive_ = false;
    } else if (headActive_ || suspended_) {
      return;  // a post of this queue is under way already, or it is stuck
    }
    if (events_.empty()) {
      // Draining the queue rearms the warning: one line per backlog, not one per dropped event.
      overflowLogged_ = false;
      return;
    }
    headActive_ = true;
    attemptsLeft_ = attempts;
  }
  SendRetry();
}

void EventQueue::SendRetry() {
  std::shared_ptr<Event> head;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return;
    head = events_.front();
  }
  // Called without the lock: the sender may report a failure before Send returns, and OnSendResult
  // then locks mutex_ on this same thread.
  sender_->Send(head, [weak = weak_from_this()](EventSender::SendResult result) {
    if (const std::shared_ptr<EventQueue> queue = weak.lock()) queue->OnSendResult(result);
  });
}

void EventQueue::OnSendResult(EventSender::SendResult result) {
  // Comes from the sender's teardown, so the event is neither popped nor tried again.
  if (result == EventSender::SendResult::Cancelled) return;
  if (result == EventSender::SendResult::Success) {
    SendNext(true);
    return;
  }
  const std::shared_ptr<EventService> service = service_.lock();
  int64_t left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts posts, the first included: with 3 attempts the results leave 2, 1 and 0, so two timer
    // waits and then the policy.
    left = --attemptsLeft_;
  }
  if (left != 0) {
    const int64_t interval = service ? service->GetDeliveryRetryIntervalSeconds() : 1;
    timer_->timer.expires_after(std::chrono::seconds(interval));
    timer_->timer.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      if (error == boost::asio::error::operation_aborted) return;
      if (const std::shared_ptr<EventQueue> queue = weak.lock()) queue->SendRetry();
    });
    return;
  }
  switch (subscription_->GetDeliveryRetryPolicy()) {
    case kRetryForever:
      // Posted, not called: a sender that fails at once would otherwise
      // recurse through the whole queue.
      boost::asio::post(HttpIoService(), [weak = weak_from_this()] {
        if (const std::shared_ptr<EventQueue> queue = weak.lock()) queue->SendNext(true);
      });
      break;
    case kSuspendRetries: {
      std::lock_guard<std::mutex> lock(mutex_);
      // The failed head stays queued and headActive_ stays set; SendNext(false) returns early from
      // now on, while Push still appends up to the limit.
      suspended_ = true;
      break;
    }
    // Taken for kTerminateAfterRetry and also for -1, when the subscription gave no policy.
    default:
      if (service) service->RemoveSubscription(subscription_->GetId());
      break;
  }
}
