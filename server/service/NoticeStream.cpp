#include "service/NoticeStream.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"
#include "wire/WireConstants.h"

namespace varnik::server {

grpc::ServerWriteReactor<varnik::v1::Notice>* NoticeStream::Start(
    Engine& engine, StreamLimits& limits, grpc::CallbackServerContext* context) {
  auto stream = std::make_shared<NoticeStream>(engine, limits, context);
  stream->m_self = stream;
  stream->Begin();
  return stream.get();
}

NoticeStream::NoticeStream(Engine& engine, StreamLimits& limits,
                           grpc::CallbackServerContext* context)
    : m_engine(engine),
      m_limits(limits),
      m_context(context),
      m_connection(context->peer()),
      m_batches(context->client_metadata().count(wire::kNoticeBatchMetadataKey) != 0) {}

void NoticeStream::Begin() {
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  if (s.ok()) s = m_limits.Open(m_connection);
  m_counted = s.ok();
  if (!s.ok()) {
    End(s);
    return;
  }
  std::weak_ptr<NoticeStream> weak = shared_from_this();
  {
    // Listening before the headers go: a client that sees the stream open
    // misses no change committed after. The lock holds back a write until
    // the headers have started.
    std::lock_guard lock(m_mutex);
    m_queue = std::make_shared<NoticeQueue>(m_engine.options().maxQueuedNotices, [weak] {
      if (auto stream = weak.lock()) stream->SendNext();
    });
    m_listener = m_engine.Notices().Listen(session->id, m_queue);
    // Headers now, so that the client knows at once that the stream is open.
    StartSendInitialMetadata();
  }
  m_watch = m_engine.WatchSession(session, [weak](const Status& why) {
    if (auto stream = weak.lock()) stream->End(why);
  });
  if (m_watch == 0) End(Status(VORN_E_SESSION, "The session has ended."));
}

namespace {

void Fill(const ChangeNotice& notice, varnik::v1::Notice* out) {
  out->set_kind(static_cast<varnik::v1::NoticeKind>(notice.kind));
  out->set_table(notice.table);
  out->set_name(notice.name);
  out->set_class_name(notice.className);
  out->set_modified_time(notice.modifiedTime);
  out->set_modifier(notice.modifier);
  out->set_modifier_host(notice.modifierHost);
  out->set_version(notice.version);
}

}  // namespace

void NoticeStream::SendNext() {
  std::lock_guard lock(m_mutex);
  SharedNotice next;
  bool more = false;
  if (m_finished || m_writing || !m_queue->Pop(&next, &more)) return;
  m_message.Clear();
  Fill(*next, &m_message);
  while (m_batches && more && m_message.following_size() + 1 < kMostInOneMessage &&
         m_queue->Pop(&next, &more))
    Fill(*next, m_message.add_following());
  m_writing = true;
  // With more waiting, gRPC may hold this one and send it with the next in
  // one write to the socket; the last of a run goes out at once.
  grpc::WriteOptions options;
  if (more) options.set_buffer_hint();
  StartWrite(&m_message, options);
}

void NoticeStream::OnWriteDone(bool ok) {
  {
    std::lock_guard lock(m_mutex);
    m_writing = false;
  }
  // A failed write means the stream is going: OnCancel or the finish follows.
  if (ok) SendNext();
}

void NoticeStream::End(const Status& why) {
  std::lock_guard lock(m_mutex);
  if (m_finished) return;
  m_finished = true;
  Finish(ToGrpc(why));
}

void NoticeStream::OnCancel() {
  // The client went away or closed the stream: its session ends.
  if (m_watch != 0) m_engine.EndWatch(m_watch, true);
  End(Status(VORN_E_NOT_CONNECTED, "The notice stream was closed."));
}

void NoticeStream::OnDone() {
  if (m_listener != 0) m_engine.Notices().Unlisten(m_listener);
  if (m_watch != 0) m_engine.EndWatch(m_watch, false);
  if (m_counted) m_limits.Close(m_connection);
  m_self.reset();  // may destroy this: nothing after it
}

}  // namespace varnik::server
