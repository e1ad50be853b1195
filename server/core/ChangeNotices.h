// Change notices: after a write is durable, every other session that
// listens hears what changed (created, updated, deleted), in commit order.
//
// Each listener has a queue of its own with a fixed capacity, so that a
// session that stops reading costs at most that much: when a notice would
// not fit, the queue is dropped and one kResync notice takes its place,
// telling the listener that it missed changes. Notices are shared between
// the queues (one copy per write, not per listener).
//
// Threads: every member may be called from any thread. Publish only queues
// the notice: the hub's own thread hands it to the listeners and runs their
// wake callbacks (with no lock of the hub or the queue held), so that a
// commit never waits on its listeners' streams.
//
// The hub hands out in rounds. A round that held more than one notice (the
// commits come faster than the hub turns round) makes the next one gather
// for the round spacing, so that under a stream of commits each listener is
// woken once per round with all that came meanwhile, and its stream sends
// one message for many notices rather than one each. A lone notice goes out
// at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varnik::server {

struct ChangeNotice {
  enum class Kind { kCreated = 1, kUpdated = 2, kDeleted = 3, kResync = 4 };
  Kind kind = Kind::kResync;
  std::string table;
  std::string name;
  std::string className;
  // The write's: for a delete, the time, account and host of the delete.
  int64_t modifiedTime = 0;
  std::string modifier;
  std::string modifierHost;
  uint64_t version = 0;  // the object's new version; 0 for a delete and a resync
};
using SharedNotice = std::shared_ptr<const ChangeNotice>;

// The notices one listener has not taken yet.
class NoticeQueue {
 public:
  // wake: called when a notice arrives at a queue that is new or that Pop
  // last found empty.
  NoticeQueue(size_t capacity, std::function<void()> wake);

  // Adds the notice; when the queue is full, drops everything waiting and
  // leaves one resync in its place. Gives whether to call Wake().
  bool Push(SharedNotice notice);
  void Wake() const { m_wake(); }
  // The next notice (a resync first, when one is due); false when none, and
  // the next Push then asks for a wake. more (may be null) tells whether
  // another notice waits behind it, so that a writer can hold this one back
  // and send both together.
  bool Pop(SharedNotice* out, bool* more = nullptr);
  // Notices waiting, a due resync counting as one.
  size_t Size() const;

 private:
  const size_t m_capacity;
  const std::function<void()> m_wake;
  mutable std::mutex m_mutex;  // guards the three below
  std::deque<SharedNotice> m_waiting;
  bool m_resyncDue = false;
  bool m_wakeWanted = true;  // the listener waits from the start
};

class NoticeHub {
 public:
  using ListenerId = uint64_t;
  static constexpr size_t kDefaultCapacity = 10000;
  // Far below what a user notices, and long enough that a busy server
  // gathers several commits per round.
  static constexpr std::chrono::microseconds kDefaultRoundSpacing{5000};

  explicit NoticeHub(std::chrono::microseconds roundSpacing = kDefaultRoundSpacing);
  ~NoticeHub();
  NoticeHub(const NoticeHub&) = delete;
  NoticeHub& operator=(const NoticeHub&) = delete;

  // From now on every notice that another session than sessionId wrote goes
  // into the queue, until Unlisten.
  ListenerId Listen(uint64_t sessionId, std::shared_ptr<NoticeQueue> queue);
  void Unlisten(ListenerId id);

  // Hands the notice to every listener but the writer's own session, soon,
  // on the hub's thread; its callers publish one after another, in commit
  // order, and the listeners get them in that order.
  // With no listener it is dropped at once: nobody is there to tell, and a
  // stream that opens later listens only for what commits after.
  void Publish(uint64_t writerSessionId, SharedNotice notice);
  // Returns once every notice published before the call is in the queues.
  void Flush();

  // Without a lock: a writer asks it on every commit.
  size_t ListenerCount() const { return m_listenerCount.load(); }

 private:
  struct Listener {
    ListenerId id;
    uint64_t sessionId;
    std::shared_ptr<NoticeQueue> queue;
  };
  using Pending = std::deque<std::pair<uint64_t, SharedNotice>>;
  void Dispatch();
  // Fills every queue with its share of the batch, then wakes each queue
  // once: a listener woken after a burst of commits finds all of it.
  void HandOut(const Pending& batch);

  mutable std::mutex m_mutex;  // guards the two below
  std::vector<Listener> m_listeners;
  ListenerId m_lastId = 0;
  std::atomic<size_t> m_listenerCount{0};  // m_listeners.size(), set under m_mutex

  const std::chrono::microseconds m_roundSpacing;
  std::mutex m_pendingMutex;                   // guards the five below
  std::condition_variable m_workArrived;       // for the hub's thread
  std::condition_variable m_handedOutChanged;  // for Flush
  Pending m_pending;
  uint64_t m_published = 0, m_handedOut = 0;
  // The hub's thread waits for a notice: only then does Publish wake it,
  // not on every commit of a round it is already gathering.
  bool m_idle = false;
  bool m_stopping = false;
  std::thread m_dispatcher;  // last: starts once the rest exists
};

}  // namespace varnik::server
