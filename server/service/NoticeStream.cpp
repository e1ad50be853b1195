#include "service/NoticeStream.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"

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
    : m_engine(engine), m_limits(limits), m_context(context), m_connection(context->peer()) {}

void NoticeStream::Begin() {
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  if (s.ok()) s = m_limits.Open(m_connection);
  m_counted = s.ok();
  if (!s.ok()) {
    End(s);
    return;
  }
  // Headers now, so that the client knows at once that the stream is open.
  StartSendInitialMetadata();
  std::weak_ptr<NoticeStream> weak = shared_from_this();
  m_watch = m_engine.WatchSession(session, [weak](const Status& why) {
    if (auto stream = weak.lock()) stream->End(why);
  });
  if (m_watch == 0) End(Status(VORN_E_SESSION, "The session has ended."));
}

void NoticeStream::End(const Status& why) {
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) return;
    m_finished = true;
  }
  Finish(ToGrpc(why));
}

void NoticeStream::OnCancel() {
  // The client went away or closed the stream: its session ends.
  if (m_watch != 0) m_engine.EndWatch(m_watch, true);
  End(Status(VORN_E_NOT_CONNECTED, "The notice stream was closed."));
}

void NoticeStream::OnDone() {
  if (m_watch != 0) m_engine.EndWatch(m_watch, false);
  if (m_counted) m_limits.Close(m_connection);
  m_self.reset();  // may destroy this: nothing after it
}

}  // namespace varnik::server
