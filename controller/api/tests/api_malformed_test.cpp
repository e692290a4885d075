// Malformed requests for every API id against the real dispatcher and API
// services object over the API socket: each gets a reply or a clean close,
// and the server keeps answering.
#include <sys/stat.h>

#include <random>
#include <thread>

#include "common/api_sock.h"
#include "common/api_table.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/api/api_service.h"
#include "common/testsupport/ambc_process.h"

namespace apitest {
namespace {

// Ids that end the controller (exit, restart, reset, reboot).
bool EndsController(uint32_t id) { return id == 130 || id == 345 || id == 346 || id == 373; }

class MalformedRequests : public ApiTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a root session";
    ApiTest::SetUp();
    // Stand-ins for the board tools: nothing reaches the machine.
    std::filesystem::create_directories(root_ + "/sim-bin");
    for (const char* tool : {"svc", "rupgrade", "reboot", "hwclock", "fw_setenv", "reset_cause", "date"}) {
      const std::string p = root_ + "/sim-bin/" + tool;
      std::ofstream(p) << "#!/bin/sh\nexit 0\n";
      chmod(p.c_str(), 0755);
    }
    path_ = root_ + "/api.sock";
    // Server and services live for the whole program: connection threads
    // are detached.
    services_ = new cAmbHpiGlobal();
    server_ = new cAmbApiService();
    server_->SetServices(services_);
    std::thread([s = server_, p = path_] { s->Serve(p); }).detach();
    // The file is there from the bind on, before the server listens.
    ASSERT_TRUE(amb::testsupport::WaitServing(path_));
  }

  struct Reply {
    bool ok = false;  // false: the server closed the connection
    std::vector<uint8_t> payload;
    int32_t Result() const {
      int32_t r = -1;
      if (payload.size() >= 4) std::memcpy(&r, payload.data(), 4);
      return r;
    }
  };

  // One exchange on the open connection (reconnecting first when the last one
  // was closed). A reply that does not come within the time-out fails.
  Reply Send(uint32_t id, const std::vector<uint8_t>& payload) {
    Reply r;
    if (!conn_) {
      conn_ = std::make_unique<cAmbApiClientStreamSock>();
      if (!conn_->ConnectLocal(path_)) {
        ADD_FAILURE() << "cannot connect for id " << id;
        conn_.reset();
        return r;
      }
      conn_->SetReadTimeout(30000);
    }
    static uint8_t buf[kAmbApiMaxPayload];
    uint8_t type = 0;
    uint32_t rid = 0, len = 0;
    int token = 0;
    const auto start = std::chrono::steady_clock::now();
    if (conn_->WriteMsg(kAmbApiMsgRequest, id, payload.data(), static_cast<uint32_t>(payload.size())) &&
        conn_->ReadMsg(type, rid, buf, len, token)) {
      r.ok = true;
      r.payload.assign(buf, buf + len);
      EXPECT_EQ(rid, id);
    } else {
      conn_.reset();
      // A clean close comes at once; a time-out means a stuck thread (half
      // the read time-out: a loaded machine's slack).
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "no answer to id " << id;
    }
    return r;
  }

  // A fresh root session unless the current one still answers.
  void EnsureSession() {
    std::vector<uint8_t> p(4);
    std::memcpy(p.data(), &sid_, 4);
    if (sid_ != 0 && Send(252, p).Result() == SA_OK) return;
    std::vector<uint8_t> open = {1, 0, 0, 0};
    Reply r = Send(1, open);
    ASSERT_EQ(r.Result(), SA_OK);
    ASSERT_GE(r.payload.size(), 8u);
    std::memcpy(&sid_, r.payload.data() + 4, 4);
  }

  // The request of `d` with every parameter zero and the session id set.
  std::vector<uint8_t> ZeroRequest(const ApiDescriptor* d) {
    std::vector<std::vector<uint8_t>> storage;
    std::vector<const void*> params;
    for (size_t i = 0; d->request[i] != nullptr; ++i) {
      storage.emplace_back(MarshalMemorySize(d->request[i]) + 8, 0);
    }
    for (auto& s : storage) params.push_back(s.data());
    if (d->has_session && !storage.empty()) std::memcpy(storage[0].data(), &sid_, 4);
    params.push_back(nullptr);
    std::vector<uint8_t> out(kAmbApiMaxPayload);
    const int n = MarshalRequest(d, out.data(), params.data());
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
  }

  std::string path_;
  cAmbHpiGlobal* services_ = nullptr;
  cAmbApiService* server_ = nullptr;
  std::unique_ptr<cAmbApiClientStreamSock> conn_;
  SaHpiSessionIdT sid_ = 0;
};

TEST_F(MalformedRequests, EveryIdSurvivesCutFilledAndRandomPayloads) {
  std::mt19937 rng(20261214);
  const AmbPeerCredentials me{getpid(), 0, 0};
  const int saved_mask = dbg_print_mask, saved_console = dbg_print_mask_console;
  for (uint32_t id = kApiFirstId; id <= kApiLastId; ++id) {
    if (EndsController(id)) continue;
    const ApiDescriptor* d = FindApiDescriptor(id);
    ASSERT_NE(d, nullptr) << id;
    EnsureSession();
    const std::vector<uint8_t> good = ZeroRequest(d);

    std::vector<std::vector<uint8_t>> cases;
    cases.emplace_back();  // empty
    const size_t step = good.size() / 8 + 1;
    for (size_t cut = 1; cut < good.size(); cut += step) cases.emplace_back(good.begin(), good.begin() + cut);
    if (!good.empty()) cases.emplace_back(good.begin(), good.end() - 1);
    // The correct length (and a little more) filled with 0xFF: maximal
    // counts, discriminators and text lengths. The session id stays valid
    // so that the methods themselves see the bytes.
    for (size_t extra : {size_t{0}, size_t{64}}) {
      std::vector<uint8_t> ff(good.size() + extra, 0xFF);
      if (d->has_session && ff.size() >= 4) std::memcpy(ff.data(), &sid_, 4);
      cases.push_back(ff);
    }
    for (int k = 0; k < 4; ++k) {
      std::vector<uint8_t> rnd(good.size() + (k == 3 ? 32 : 0));
      for (auto& b : rnd) b = static_cast<uint8_t>(rng());
      if (d->has_session && rnd.size() >= 4 && k != 2) std::memcpy(rnd.data(), &sid_, 4);
      cases.push_back(rnd);
    }

    // The correct request, then with a few bytes changed (decoding passes
    // more often, so the methods see odd values).
    cases.push_back(good);
    for (int k = 0; k < 6 && good.size() > 4; ++k) {
      std::vector<uint8_t> m = good;
      for (int j = 0; j < 1 + k % 3; ++j) m[rng() % m.size()] = (k & 1) ? 0xFF : static_cast<uint8_t>(rng());
      if (d->has_session) std::memcpy(m.data(), &sid_, 4);
      cases.push_back(m);
    }

    for (const auto& payload : cases) {
      Reply r = Send(id, payload);
      if (r.ok) {
        EXPECT_GE(r.payload.size(), 4u) << "id " << id << " length " << payload.size();
        // Sessions opened by the fuzzed open are given back.
        if (id == 1 && r.Result() == SA_OK && r.payload.size() >= 8) {
          SaHpiSessionIdT opened;
          std::memcpy(&opened, r.payload.data() + 4, 4);
          if (opened != sid_) services_->saHpiSessionClose(opened, me);
        }
      }
      dbg_print_mask = saved_mask;
      dbg_print_mask_console = saved_console;
    }
    // The server still answers a normal request.
    EnsureSession();
    std::vector<uint8_t> p(4);
    std::memcpy(p.data(), &sid_, 4);
    ASSERT_EQ(Send(252, p).Result(), SA_OK) << "after id " << id;
  }
}

}  // namespace
}  // namespace apitest
