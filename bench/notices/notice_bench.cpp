// Change notices under load, against real varnik-server processes on
// 127.0.0.1 (bench/README.md, "Change notices"):
// 1. latency: a save in one session until another session's objects list
//    (the editing core behind the list, fed by the session library's
//    notification handler on the UI thread) has the row brought up to date
//    and marked; median and p99 over the saves;
// 2. the save rate of 8 writing sessions with nobody listening and with 8
//    listening sessions, in interleaved turns, and the memory of the
//    listeners and the server;
// 3. the server's memory after many writes while one session holds its
//    notice stream open and never reads it, against the same writes with
//    no such session.
#include <grpcpp/create_channel.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ChangeNotices.h"
#include "editing/CObjectsEditor.h"
#include "editing/RemoteChanges.h"
#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "session/CNotificationHandler.h"
#include "varnik.grpc.pb.h"
#include "wire/WireConstants.h"

namespace {

using namespace std::chrono;
using Clock = steady_clock;
using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;
namespace pb = varnik::v1;

const char* const kTable = "network_objects";
const char* const kClass = "host_plain";

// Whether the sessions share one connection (gRPC's default for channels
// alike) instead of each having its own, as the editors of several
// administrators do.
bool g_sharedConnection = false;
// Whether the listeners take one notice per message (as a client that does
// not ask for batches) instead of what waited, as the editor does.
bool g_oneNoticePerMessage = false;

grpc::ChannelArguments ChannelArgs() {
  grpc::ChannelArguments args;
  if (!g_sharedConnection) args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return args;
}

// One session, speaking the wire protocol.
class Session {
 public:
  explicit Session(const std::string& address)
      : m_stub(pb::ObjectDatabase::NewStub(grpc::CreateCustomChannel(
            address, grpc::InsecureChannelCredentials(), ChannelArgs()))) {
    pb::LoginRequest request;
    request.set_user("admin");
    request.set_password("bench-pw");
    pb::LoginReply reply;
    grpc::ClientContext context;
    m_bOk = m_stub->Login(&context, request, &reply).ok();
    m_token = reply.token();
  }
  bool Ok() const { return m_bOk; }
  // Writes the object (creating it first when asked); its version, 0 on failure.
  uint64_t Write(const std::string& name, bool create) {
    pb::UpdateRequest request;
    request.set_create(create);
    request.mutable_object()->set_table(kTable);
    request.mutable_object()->set_name(name);
    request.mutable_object()->set_class_name(kClass);
    pb::ObjectRecord reply;
    grpc::ClientContext context;
    context.AddMetadata(varnik::wire::kSessionMetadataKey, m_token);
    return m_stub->UpdateObject(&context, request, &reply).ok() ? reply.version() : 0;
  }
  // Opens the notice stream; Read() takes the next notice.
  void OpenNotices() {
    m_stream.AddMetadata(varnik::wire::kSessionMetadataKey, m_token);
    if (!g_oneNoticePerMessage) m_stream.AddMetadata(varnik::wire::kNoticeBatchMetadataKey, "1");
    m_reader = m_stub->Notices(&m_stream, pb::Empty());
    m_reader->WaitForInitialMetadata();
  }
  // The notices the next message brought; 0 when the stream ended.
  int Read() { return m_reader->Read(&m_notice) ? 1 + m_notice.following_size() : 0; }
  void CloseNotices() { m_stream.TryCancel(); }

 private:
  std::unique_ptr<pb::ObjectDatabase::Stub> m_stub;
  bool m_bOk = false;
  std::string m_token;
  grpc::ClientContext m_stream;
  std::unique_ptr<grpc::ClientReader<pb::Notice>> m_reader;
  pb::Notice m_notice;
};

std::unique_ptr<TestServer> StartServer() {
  TestServerOptions options;
  options.schemaDir = VARNIK_BENCH_SCHEMA_DIR;
  options.accounts = {{"admin", "bench-pw", false}};
  std::string error;
  auto server = TestServer::Start(options, &error);
  if (!server) std::fprintf(stderr, "server: %s\n", error.c_str());
  return server;
}

int64_t ResidentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// The processor time the process has used so far, user and system, in ms.
double CpuMs(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');  // the name may hold spaces
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoll(field);  // utime, stime
  return 1000.0 * double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The write calls (write, sendmsg, ...) the process has made so far.
long long WriteCalls(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/io");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("syscw:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

int64_t HeapBytes() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// ---------------------------------------------------------------- 1. latency

// The list side: the process's connection, its notification handler and the
// editing core of an objects list showing the table.
class ListeningList : public CNotificationHandler {
 public:
  ListeningList(CFwClientConnection* connection, CObjectsEditor& editor)
      : CNotificationHandler(connection, QStringLiteral("AppOnCloseSocket")),
        m_editor(editor),
        m_remote(editor) {
    m_remote.Reset(QString::fromLatin1(kTable));
  }
  void OnServerNotice(const CServerNotice& notice) override {
    m_remote.Apply(notice);
    const ObjectRowData* record = m_editor.Model().Record(0);
    if (!record || m_editor.Model().RemoteMarkOf(0).eKind != CRemoteMark::kChanged) return;
    std::lock_guard lock(m_mutex);
    m_nShownVersion = record->Version();
    m_shownAt = Clock::now();
    m_changed.notify_all();
  }
  // Waits until the row shows version (or a later one); the time it did.
  bool WaitForVersion(uint64_t version, Clock::time_point* at) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, seconds(10), [&] { return m_nShownVersion >= version; }))
      return false;
    *at = m_shownAt;
    return true;
  }

 private:
  CObjectsEditor& m_editor;
  CRemoteChanges m_remote;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  uint64_t m_nShownVersion = 0;
  Clock::time_point m_shownAt;
};

int MeasureLatency(int saves) {
  auto server = StartServer();
  if (!server) return 1;
  Session writer(server->Address());
  if (!writer.Ok() || writer.Write("watched", true) == 0) return 1;
  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  std::string message;
  if (connection->Connect(server->Address(), "admin", "bench-pw", &message) != VORN_S_OK) {
    std::fprintf(stderr, "connect: %s\n", message.c_str());
    return 1;
  }
  CObjectsEditor editor(false);
  {
    HVORNTBL table = nullptr;
    HVORNOBJ object = nullptr;
    VORNDbGetTable(connection->GetVORNDatabase(), kTable, &table);
    VORNTblSyncGetObj(table, "watched", &object);  // with its body, as a row shown
    VORNHandleRelease(table);
    ObjectList rows;
    rows.emplace_back(object);
    editor.AppendObjects(std::move(rows));
  }
  std::vector<double> ms;
  {
    ListeningList list(connection, editor);
    std::thread writing([&] {
      for (int i = 0; i < saves; ++i) {
        const auto start = Clock::now();
        const uint64_t version = writer.Write("watched", false);
        Clock::time_point shown;
        if (version == 0 || !list.WaitForVersion(version, &shown)) break;
        ms.push_back(duration<double, std::milli>(shown - start).count());
      }
      QMetaObject::invokeMethod(
          qApp, [] { qApp->quit(); }, Qt::QueuedConnection);
    });
    qApp->exec();
    writing.join();
  }
  editor.Clear();
  connection->Disconnect();
  std::printf(
      "latency, save to marked row over TCP: %zu saves, median %.2f ms, p99 %.2f ms, "
      "max %.2f ms\n",
      ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
  return ms.size() == size_t(saves) ? 0 : 1;
}

// ---------------------------------------------------------------- 2. rate with listeners

constexpr int kWriters = 8;

// Each writer saves its own object as fast as it can for the time given:
// the saves per second, and the processor time the server and this process
// (writers and listeners) used per save.
struct Turn {
  double rate = 0;
  double serverUsPerSave = 0, benchUsPerSave = 0;
  double serverWritesPerSave = 0;
};
Turn SaveForAWhile(std::vector<std::unique_ptr<Session>>& writers, int serverPid,
                   double secondsToRun) {
  std::atomic<long> saves{0};
  std::vector<std::thread> threads;
  const std::string server = std::to_string(serverPid);
  const double serverStart = CpuMs(server), benchStart = CpuMs("self");
  const long long writesStart = WriteCalls(server);
  const auto end = Clock::now() + duration<double>(secondsToRun);
  for (size_t i = 0; i < writers.size(); ++i)
    threads.emplace_back([&, i] {
      const std::string name = "w-" + std::to_string(i);
      while (Clock::now() < end)
        if (writers[i]->Write(name, false) != 0) ++saves;
    });
  for (auto& t : threads) t.join();
  Turn turn;
  const double n = std::max<long>(saves, 1);
  turn.rate = double(saves) / secondsToRun;
  turn.serverUsPerSave = 1000 * (CpuMs(server) - serverStart) / n;
  turn.benchUsPerSave = 1000 * (CpuMs("self") - benchStart) / n;
  turn.serverWritesPerSave = double(WriteCalls(server) - writesStart) / n;
  return turn;
}

int MeasureRate(int turns, double secondsPerTurn) {
  auto server = StartServer();
  if (!server) return 1;
  std::vector<std::unique_ptr<Session>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<Session>(server->Address()));
    if (!writers.back()->Ok() || writers.back()->Write("w-" + std::to_string(i), true) == 0)
      return 1;
  }
  std::vector<double> ratios;
  for (int turn = 0; turn < turns; ++turn) {
    const Turn alone = SaveForAWhile(writers, server->Pid(), secondsPerTurn);

    const int64_t heapBefore = HeapBytes();
    const int64_t serverBefore = ResidentKb(server->Pid());
    std::vector<std::unique_ptr<Session>> listeners;
    std::vector<std::thread> reading;
    std::atomic<long> heard{0}, messages{0};
    for (int i = 0; i < kWriters; ++i) {
      listeners.push_back(std::make_unique<Session>(server->Address()));
      listeners.back()->OpenNotices();
    }
    for (auto& l : listeners)
      reading.emplace_back([&heard, &messages, &l] {
        for (int n; (n = l->Read()) != 0; ++messages) heard += n;
      });
    const int64_t heapOpen = HeapBytes();
    const Turn watched = SaveForAWhile(writers, server->Pid(), secondsPerTurn);
    const int64_t heapAfter = HeapBytes();
    const int64_t serverAfter = ResidentKb(server->Pid());
    for (auto& l : listeners) l->CloseNotices();
    for (auto& t : reading) t.join();
    ratios.push_back(watched.rate / alone.rate);
    std::printf(
        "turn %d: %d writers alone %.0f saves/s, with %d listeners %.0f saves/s "
        "(%.2f); per save: server processor %.0f -> %.0f us, server write calls %.1f -> "
        "%.1f, writers' and listeners' processor %.0f -> %.0f us; listeners heard %ld in %ld "
        "messages; listeners' "
        "heap %+.1f MB while saving "
        "(%+.1f MB to open them); server resident %+.1f MB\n",
        turn + 1, kWriters, alone.rate, kWriters, watched.rate, watched.rate / alone.rate,
        alone.serverUsPerSave, watched.serverUsPerSave, alone.serverWritesPerSave,
        watched.serverWritesPerSave, alone.benchUsPerSave, watched.benchUsPerSave, heard.load(),
        messages.load(), (heapAfter - heapOpen) / 1e6, (heapOpen - heapBefore) / 1e6,
        (serverAfter - serverBefore) / 1e3);
  }
  std::printf("rate with listeners / alone: median %.2f over %d turns\n", Percentile(ratios, 0.5),
              turns);
  return 0;
}

// ---------------------------------------------------------------- 3. a session that never reads

// The server's resident growth over the writes, with or without a session
// that opened its notice stream and reads nothing.
int64_t GrowthOverWrites(long writes, bool stalledReader) {
  auto server = StartServer();
  if (!server) return -1;
  std::vector<std::unique_ptr<Session>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<Session>(server->Address()));
    if (writers.back()->Write("s-" + std::to_string(i), true) == 0) return -1;
  }
  Session stalled(server->Address());
  if (stalledReader) stalled.OpenNotices();
  const int64_t before = ResidentKb(server->Pid());
  std::atomic<long> next{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i)
    threads.emplace_back([&, i] {
      const std::string name = "s-" + std::to_string(i);
      while (next++ < writes) writers[size_t(i)]->Write(name, false);
    });
  for (auto& t : threads) t.join();
  const int64_t after = ResidentKb(server->Pid());
  if (stalledReader) stalled.CloseNotices();
  return after - before;
}

// The heap a full queue of the server's default capacity holds: as many
// notices as the stalled session is sent, each its own (as every write's is),
// shaped like the writes below.
int64_t FullQueueBytes() {
  using varnik::server::ChangeNotice;
  const int64_t before = HeapBytes();
  int64_t full = 0;
  {
    varnik::server::NoticeQueue queue(varnik::server::NoticeHub::kDefaultCapacity, [] {});
    for (size_t i = 0; i < varnik::server::NoticeHub::kDefaultCapacity; ++i) {
      auto n = std::make_shared<ChangeNotice>();
      n->kind = ChangeNotice::Kind::kUpdated;
      n->table = kTable;
      n->name = "s-" + std::to_string(i % kWriters);
      n->className = kClass;
      n->modifiedTime = 1'700'000'000;
      n->modifier = "admin";
      n->modifierHost = "localhost";
      n->version = i + 1;
      queue.Push(std::move(n));
    }
    full = HeapBytes() - before;
  }
  return full;
}

int MeasureStalledReader(long writes) {
  const auto start = Clock::now();
  std::printf("a full notice queue (%zu notices) holds %.2f MB of heap\n",
              varnik::server::NoticeHub::kDefaultCapacity, FullQueueBytes() / 1e6);
  const int64_t without = GrowthOverWrites(writes, false);
  const int64_t with = GrowthOverWrites(writes, true);
  if (without < 0 || with < 0) return 1;
  std::printf(
      "server resident growth over %ld writes: %.1f MB with a session that never reads "
      "its notices, %.1f MB without (difference %+.1f MB; %.0f s)\n",
      writes, with / 1e3, without / 1e3, (with - without) / 1e3,
      duration<double>(Clock::now() - start).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int saves = 1000, turns = 3;
  double seconds = 3;
  long writes = 100000;
  bool small = false;
  std::string only;  // one part: latency, rate or stalled
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--small") {
      small = true;
    } else if (arg == "--saves" && hasValue) {
      saves = std::atoi(argv[++i]);
    } else if (arg == "--turns" && hasValue) {
      turns = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--writes" && hasValue) {
      writes = std::atol(argv[++i]);
    } else if (arg == "--shared-connection") {
      g_sharedConnection = true;
    } else if (arg == "--one-notice-per-message") {
      g_oneNoticePerMessage = true;
    } else if (arg == "--only" && hasValue) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--small] [--saves N] [--turns N] [--seconds S] [--writes N]\n"
                   "          [--shared-connection] [--one-notice-per-message]\n"
                   "          [--only latency|rate|stalled]\n",
                   argv[0]);
      return 2;
    }
  }
  if (small) {
    saves /= 10;
    writes /= 10;
    seconds = std::min(seconds, 1.0);
  }
  int failed = 0;
  if (only.empty() || only == "latency") failed |= MeasureLatency(saves);
  if (only.empty() || only == "rate") failed |= MeasureRate(turns, seconds);
  if (only.empty() || only == "stalled") failed |= MeasureStalledReader(writes);
  return failed;
}
