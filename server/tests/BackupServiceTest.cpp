// backup, check, export and import as an administrator runs them: the
// varnik-server program, next to a real server process on 127.0.0.1 that
// sessions keep writing to.
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Fixture.h"
#include "server/testing/TestServer.h"
#include "service/GrpcStatus.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;
namespace pb = varnik::v1;

struct CommandRun {
  // Stays -1 when the command cannot be started or is ended by a signal.
  int exitCode = -1;
  std::string output;  // standard output and error
};

// Runs varnik-server with the arguments (each quoted for the shell).
CommandRun RunServer(const std::vector<std::string>& args) {
  // Single quotes keep spaces and shell characters literal, so an argument must not contain a
  // single quote itself.
  std::string command = "'" + TestServer::BinaryPath() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // popen reads standard output only; the merge brings in the error messages that the tests look
  // for.
  command += " 2>&1";
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// One session that creates objects one after another until stopped.
class Writer {
 public:
  // The id goes into the object names, such as w2-17 for the eighteenth write of writer 2, so
  // parallel writers never create the same object.
  Writer(const std::string& address, int id)
      : m_stub(pb::ObjectDatabase::NewStub(
            grpc::CreateChannel(address, grpc::InsecureChannelCredentials()))),
        m_id(id) {}

  // Must succeed before WriteUntil, which sends the token kept here with each write.
  bool Login() {
    pb::LoginRequest request;
    request.set_user("admin");
    request.set_password("secret");
    pb::LoginReply reply;
    grpc::ClientContext context;
    if (!m_stub->Login(&context, request, &reply).ok()) return false;
    m_token = reply.token();
    return true;
  }

  // Writes until stop; gives the number of refused writes.
  int WriteUntil(const std::atomic<bool>& stop, std::atomic<int>* written) {
    int refused = 0;
    // The flag is looked at between writes, so a call already sent is finished and counted. The
    // limit ends the loop even if stop is never set.
    for (int i = 0; !stop && i < 100000; ++i) {
      pb::UpdateRequest request;
      request.set_create(true);
      auto* o = request.mutable_object();
      o->set_table("hosts");
      o->set_name("w" + std::to_string(m_id) + "-" + std::to_string(i));
      o->set_class_name("host");
      grpc::ClientContext context;
      context.AddMetadata(wire::kSessionMetadataKey, m_token);
      // A write that hangs counts as refused after 20 seconds and cannot block the join for ever.
      context.set_deadline(std::chrono::system_clock::now() + 20s);
      pb::ObjectRecord stored;
      if (m_stub->UpdateObject(&context, request, &stored).ok())
        ++*written;
      else
        ++refused;
    }
    return refused;
  }

 private:
  std::unique_ptr<pb::ObjectDatabase::Stub> m_stub;
  const int m_id;
  std::string m_token;
};

class BackupServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The schema has to be in the folder before Start, whose init command reads it.
    test::WriteFixtureSchema(dir);
    std::string error;
    testing::TestServerOptions options;
    options.schemaDir = dir.path();
    server = TestServer::Start(options, &error);
    ASSERT_TRUE(server) << error;
  }

  test::TempDir dir;
  std::unique_ptr<TestServer> server;
};

// Four writers keep creating objects while a backup runs. Counts of acknowledged writes, taken
// just before and just after the backup, then bound the number of objects the copy may hold.
TEST_F(BackupServiceTest, ABackupWhileSessionsWriteIsACopyThatPassesTheCheck) {
  constexpr int kWriters = 4;
  std::vector<std::unique_ptr<Writer>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<Writer>(server->Address(), i));
    // All logins come before the first thread starts, so a failed assertion can return without
    // leaving a joinable std::thread, whose destructor would end the program.
    ASSERT_TRUE(writers.back()->Login());
  }
  std::atomic<bool> stop{false};
  std::atomic<int> written{0}, refused{0};
  std::vector<std::thread> threads;
  for (auto& w : writers)
    threads.emplace_back([&, w = w.get()] { refused += w->WriteUntil(stop, &written); });
  while (written < 200) std::this_thread::sleep_for(5ms);

  // The lower bound: these writes were acknowledged before the backup command started.
  const int before = written;
  const CommandRun backup =
      RunServer({"backup", "--db", server->DatabasePath(), "--to", dir.File("copy.sqlite")});
  // Read once the command has ended, for the upper bound below.
  const int after = written;
  // Gives the writers time for further writes, so that written can rise above after before they
  // are stopped.
  std::this_thread::sleep_for(50ms);
  stop = true;
  // Each thread adds its refusals only when its loop ends, so refused is complete only after the
  // join.
  for (auto& t : threads) t.join();

  EXPECT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_EQ(refused, 0);
  EXPECT_GT(written, after) << "the writers went on after the backup";
  const CommandRun check = RunServer({"check", "--db", dir.File("copy.sqlite")});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The copy holds every write acknowledged before the backup started, and
  // none that came after it ended.
  const CommandRun exported =
      RunServer({"export", "--db", dir.File("copy.sqlite"), "--to", dir.File("copy.jsonl")});
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  // The export puts each object on a line of its own, so counting lines counts the objects in the
  // copy.
  int lines = 0;
  std::ifstream in(dir.File("copy.jsonl"));
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_GE(lines, before);
  // Each writer has at most one call under way, which may be stored but not yet counted when after
  // was read. With after = 500, the copy may hold up to 504 objects.
  EXPECT_LE(lines, after + kWriters);

  EXPECT_NE(RunServer({"backup", "--db", server->DatabasePath(), "--to", dir.File("copy.sqlite")})
                .exitCode,
            0)
      << "an existing file is never replaced";
}

// Wrong arguments give exit code 2, while a command that was understood but could not do its work
// gives 1.
TEST_F(BackupServiceTest, CommandsGiveClearErrorsAndExitCodes) {
  const std::string db = server->DatabasePath();
  // The first line is valid and only the second names an unknown class, so the import below has to
  // give up a good object because of a later bad one.
  dir.Write("bad.jsonl", R"({"table":"hosts","name":"a","class":"host"})"
                         "\n"
                         R"({"table":"hosts","name":"b","class":"nope"})"
                         "\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    // A part of the expected output, not the whole of it.
    const char* text;
  };
  const Case cases[] = {
      {{"backup", "--db", db}, 2, "--to is required"},
      {{"export", "--db", db, "--to", dir.File("x.jsonl"), "--tables", "t"}, 2, "--tables"},
      {{"export", "--db", db, "--table", "nope", "--to", dir.File("x.jsonl")},
       1,
       "no table 'nope'"},
      {{"check", "--db", dir.File("missing.sqlite")}, 1, "does not exist"},
      // The serving server holds its file: an import would change it under it.
      {{"import", "--db", db, "--from", dir.File("bad.jsonl")}, 1, "in use"},
  };
  for (const Case& c : cases) {
    const CommandRun run = RunServer(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
  }
  // Exit code 0 shows a clean stop. The server must be gone before the next import, which would
  // otherwise fail with "in use" as above.
  ASSERT_EQ(server->Stop(), 0);
  const CommandRun bad = RunServer({"import", "--db", db, "--from", dir.File("bad.jsonl")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find("line 2: unknown class 'nope'"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("nothing was imported"), std::string::npos) << bad.output;
  // The same object as in the first line of bad.jsonl; that it now counts as created shows the
  // failed import did not keep it.
  dir.Write("good.jsonl", R"({"table":"hosts","name":"a","class":"host"})");
  const CommandRun good = RunServer({"import", "--db", db, "--from", dir.File("good.jsonl")});
  EXPECT_EQ(good.exitCode, 0) << good.output;
  EXPECT_NE(good.output.find("1 created"), std::string::npos) << good.output;
}

}  // namespace
}  // namespace varnik::server
