// Firmware updates end to end: curl uploads to a running redfish on a
// simulated board whose upgrade tool is the recording stand-in
// (sim/stubs/board_tool_stub.sh as sim-bin/rupgrade, with an exit status
// and a delay per step).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;
using redfishtest::WaitFor;

const std::string kUpdate = "/redfish/v1/UpdateService";
const std::string kUpload = kUpdate + "/multipart-update";
const std::string kStartUpdate = kUpdate + "/Actions/UpdateService.StartUpdate";

// Puts a scripted tool in place of the real one and drives updates against it. A test sets the
// tool's behaviour with Step, sends an image with Upload, follows the task through the monitor
// address in the answer's Location header, and compares ToolCalls with the argument lists built by
// Validate and Install. The service holds one update at a time, so a test that sends several lets
// each one end, through WaitEnded, before the next.
class UpdateProcess : public redfishtest::RedfishProcess {
 protected:
  void BeforeController() override {
    std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh",
                               root_ + "/sim-bin/rupgrade",
                               std::filesystem::copy_options::overwrite_existing);
    image_ = root_ + "/img.bin";
    // 3 MiB plus 17 bytes is 3,145,745 bytes: above the MAX_IMAGE_SIZE of 3,000,000 that the
    // refusals test sets, and an odd length, so a copy made in even-sized blocks ends with a short
    // one.
    MakeImage(image_, 3 * 1024 * 1024 + 17);
  }

  static void MakeImage(const std::string& path, size_t size) {
    // The size is the seed, so the same size gives the same bytes in every run, while the noise
    // makes lost or swapped blocks show up when the stored file is compared with the sent one.
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // curl reads it. An older image at the same path is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // A step of the stand-in: its exit status and delay.
  void Step(const std::string& step, int status, double delay = 0) {
    // The two files stay until they are written again: a status set for one update also holds for
    // the later ones of the same test. Step("validate", 0, 2) writes "0" and "2.000000".
    Write("/sim-bin/rupgrade." + step + ".status", std::to_string(status) + "\n");
    Write("/sim-bin/rupgrade." + step + ".delay", std::to_string(delay) + "\n");
  }

  Answer Upload(const std::string& parameters = "{}", const std::vector<std::string>& extra = {},
                const std::string& filename = "img.bin") {
    // The empty "Expect:" keeps curl from asking for a "100 Continue" before it sends a large
    // body. UpdateParameters has to come before UpdateFile, since the service refuses the parts in
    // the other order.
    std::vector<std::string> args = {"-H", "Expect:", "-F", "UpdateParameters=" + parameters + ";type=application/json",
                                     "-F", "UpdateFile=@" + image_ + ";filename=" + filename +
                                               ";type=application/octet-stream"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The -F arguments make curl send a POST, although the helper is called Get.
    return Get(kUpload, args);
  }

  Json Task(const std::string& monitor) {
    // Cuts the suffix by its length alone, so `monitor` has to end in "/monitor":
    // ".../Tasks/1/monitor" becomes ".../Tasks/1".
    return Body(monitor.substr(0, monitor.size() - std::string("/monitor").size()));
  }
  // Waits until the task of `monitor` is in `state`; its body. The tool's
  // steps are programs of their own: a loaded machine may take minutes.
  Json WaitState(const std::string& monitor, const std::string& state) {
    Json task;
    // EXPECT and not ASSERT, which gtest allows only in functions returning void: after a time-out
    // the last body seen is still returned. The state is polled, so wait only for one in which the
    // task stays, such as "Suspended" or a final state; a brief one can pass between two polls.
    EXPECT_TRUE(WaitFor([&] {
      task = Task(monitor);
      // The find comes first so that a body without "TaskState" counts as "not yet" and polling
      // goes on.
      return task.find("TaskState") && task.at("TaskState").as_string() == state;
    }, 120)) << state << ": " << task.Serialize() << Read("/sim-bin.log");
    return task;
  }
  static std::string LastMessage(const Json& task) {
    const Json& messages = task.at("Messages");
    return messages.size() ? messages.at(messages.size() - 1).at("MessageId").as_string() : "";
  }
  // The stand-in's calls, one per line: "-i -k KEY IMAGE".
  std::vector<std::string> ToolCalls() {
    std::vector<std::string> calls;
    std::istringstream log(Read("/sim-bin.log"));
    for (std::string line; std::getline(log, line);) {
      // Other programs may write to the same log; their lines are skipped.
      if (line.rfind("rupgrade ", 0) != 0) continue;
      std::string call;
      // Each argument stands in brackets of its own, and the pieces are joined by single blanks: a
      // line with [-b] [-c] [-a] gives "-b -c -a".
      for (size_t at = line.find('['); at != std::string::npos; at = line.find('[', at + 1))
        call += (call.empty() ? "" : " ") + line.substr(at + 1, line.find(']', at) - at - 1);
      calls.push_back(call);
    }
    return calls;
  }
  // symlink_status looks at the path itself, so a link left there counts as present even when its
  // target is gone.
  bool ImageExists() const { return std::filesystem::exists(std::filesystem::symlink_status(root_ + "/tmp/tmp_upgrade_ambc")); }
  // An update has ended once its image file is gone (an update still held
  // blocks the next one).
  void WaitEnded() { EXPECT_TRUE(WaitFor([&] { return !ImageExists(); }, 120)); }
  std::string ImagePath() const { return root_ + "/tmp/tmp_upgrade_ambc"; }
  // Validation and installation differ in "-i" alone. A forced installation has "-f " in front of
  // Install(), and the activation is "-b -c -a" without key or image.
  std::string Validate() const { return "-i -k " + root_ + "/var/data/public.key " + ImagePath(); }
  std::string Install() const { return "-k " + root_ + "/var/data/public.key " + ImagePath(); }

  std::string image_;
};

// Follows one update through all its stages: accepted with 202, validated and installed, held in
// "Suspended", then activated by StartUpdate. The monitor answers 202 as long as the task is
// unfinished and 200 with a success body afterwards.
TEST_F(UpdateProcess, StagedUpdateRunsUnderATaskUntilStartUpdate) {
  StartRedfish();
  const Json service = Body(kUpdate);
  EXPECT_EQ(service.at("@odata.type").as_string(), "#UpdateService.v1_11_1.UpdateService");
  EXPECT_EQ(service.at("Id").as_string(), "UpdateService");
  EXPECT_EQ(service.at("Name").as_string(), "Update Service");
  EXPECT_EQ(service.at("MultipartHttpPushUri").as_string(), kUpload);
  EXPECT_TRUE(service.at("ServiceEnabled").as_bool());
  EXPECT_FALSE(service.has_field("Targets"));
  EXPECT_EQ(service.at("Actions").at("#UpdateService.StartUpdate").at("target").as_string(), kStartUpdate);
  const Answer get = Get(kUpload);
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.headers.Get("Allow"), "POST");
  // StartUpdate with nothing waiting changes nothing.
  EXPECT_EQ(Send("POST", kStartUpdate, "{}").status, 204);

  // The second of delay keeps the validation going while the upload is answered, so the accepted
  // task can be expected in "Running".
  Step("validate", 0, 1);
  // A file name with path parts has to come back unchanged in the task's message and must not move
  // the stored image, which is looked up at ImagePath() below.
  const Answer upload = Upload("{}", {}, "../../x");
  ASSERT_EQ(upload.status, 202) << upload.body << Log();
  const std::string monitor = upload.headers.Get("Location");
  EXPECT_EQ(monitor, "/redfish/v1/TaskService/Tasks/1/monitor");
  EXPECT_FALSE(upload.headers.Get("ETag").empty());
  const Json accepted = Json::Parse(upload.body);
  EXPECT_EQ(accepted.at("@odata.type").as_string(), "#Task.v1_6_0.Task");
  EXPECT_EQ(accepted.at("Name").as_string(), "Firmware upgrade");
  EXPECT_EQ(accepted.at("TaskState").as_string(), "Running");
  EXPECT_TRUE(accepted.at("HidePayload").as_bool());
  // The task's worker may already be a step further when the answer is
  // made: the first three messages are the transfer's.
  const Json& messages = accepted.at("Messages");
  ASSERT_GE(messages.size(), 3u) << upload.body;
  EXPECT_EQ(messages.at(0).at("MessageId").as_string(), "TargetDetermined");
  EXPECT_EQ(messages.at(0).at("MessageArgs").at(0).as_string(), "AMBC");
  EXPECT_EQ(messages.at(0).at("MessageArgs").at(1).as_string(), "../../x");
  EXPECT_EQ(messages.at(1).at("MessageId").as_string(), "UpdateInProgress");
  EXPECT_EQ(messages.at(2).at("MessageId").as_string(), "TransferringToComponent");

  const Json suspended = WaitState(monitor, "Suspended");
  EXPECT_EQ(suspended.at("PercentComplete").as_integer(), 75);
  EXPECT_EQ(LastMessage(suspended), "AwaitToActivate");
  // Comparing the whole list also shows that no activation ran before StartUpdate.
  EXPECT_EQ(ToolCalls(), (std::vector<std::string>{Validate(), Install()}));
  EXPECT_EQ(Read("/tmp/tmp_upgrade_ambc"), Read("/img.bin"));
  struct stat st{};
  // lstat does not follow a link, so the mode checked is that of the entry at the path itself; a
  // link would show 0777 on Linux.
  ASSERT_EQ(lstat(ImagePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Get(monitor).status, 202);
  // A staged update still occupies the service, so a second upload is refused until the first has
  // ended.
  const Answer second = Upload();
  EXPECT_EQ(second.status, 403);
  EXPECT_EQ(second.ErrorMessage(), "Upgrade is already in progress");

  EXPECT_EQ(Send("POST", kStartUpdate, "{}").status, 204);
  const Json completed = WaitState(monitor, "Completed");
  EXPECT_EQ(completed.at("TaskStatus").as_string(), "OK");
  EXPECT_EQ(completed.at("PercentComplete").as_integer(), 100);
  EXPECT_EQ(ToolCalls().back(), "-b -c -a");
  const Answer done = Get(monitor);
  EXPECT_EQ(done.status, 200);
  const Json error = Json::Parse(done.body).at("error");
  EXPECT_EQ(error.at("code").as_string(), "Base.1.13.0.Success");
  EXPECT_EQ(error.at("message").as_string(), "The request completed successfully.");
  EXPECT_EQ(error.at("@Message.ExtendedInfo").size(), 0u);
  WaitEnded();
  // A finished update blocks no new one.
  Step("validate", 1);
  EXPECT_EQ(Upload().status, 202);

  const std::string walk = ConformanceWalk();
  EXPECT_TRUE(walk.ends_with("exit 0\n") || walk.ends_with("exit 77\n")) << walk;
}

// A stop while an update's task waits for its expiry ends the program
// cleanly: the task and the worker pool go in either order (the sanitizers'
// builds check the memory).
TEST_F(UpdateProcess, AStopWithAFinishedTaskEndsCleanly) {
  StartRedfish();
  // The failing validation is the shortest way to a finished task: it ends in "Exception" without
  // any StartUpdate.
  Step("validate", 1);
  const Answer upload = Upload();
  ASSERT_EQ(upload.status, 202) << upload.body << Log();
  WaitState(upload.headers.Get("Location"), "Exception");
  kill(redfish_, SIGTERM);
  EXPECT_EQ(amb::testsupport::WaitChildExit(redfish_, 60), 0) << Log();
  // Sanitizer reports carry the tool's name, such as "AddressSanitizer", so this finds a report
  // even when the exit status is 0.
  EXPECT_EQ(Log().find("Sanitizer"), std::string::npos) << Log();
}

TEST_F(UpdateProcess, RefusalsRunNoToolAndLeaveNoFile) {
  StartRedfish({"-a"}, "MAX_IMAGE_SIZE 3000000\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;  // curl's, without the URL
    int status;
    std::string message;
  };
  const std::string file = "UpdateFile=@" + image_ + ";type=application/octet-stream";
  const std::string params = "UpdateParameters={};type=application/json";
  // 1,000 bytes are far below the limit, so the cases that use this image can't be refused for its
  // size.
  MakeImage(root_ + "/small.bin", 1000);
  const std::string small = "UpdateFile=@" + root_ + "/small.bin;type=application/octet-stream";
  // 70 * 1024 is 71,680 characters, above the 65,536 of 64 KiB. The JSON itself is well formed and
  // its unknown member would be ignored, so the size alone leads to the refusal.
  const std::string big = "UpdateParameters={\"x\":\"" + std::string(70 * 1024, 'a') + "\"};type=application/json";
  // Apart from the flaw in its label each request is kept plain, so that the message tells which
  // check refused it. A boundary of 71 characters is one more than RFC 2046 allows. In the last
  // case the delimiter "--q" is followed by "-x", which is neither a line end nor the closing
  // "--".
  const std::vector<Case> cases = {
      {"text body", {"-H", "Content-Type: text/plain", "--data-binary", "x"}, 415,
       "Unsupported media type: use multipart/form-data"},
      {"capital type", {"-H", "Content-Type: MULTIPART/form-data; boundary=x", "--data-binary", "x"}, 415,
       "Unsupported media type: use multipart/form-data"},
      {"no type", {"-X", "POST"}, 400, "Missing Content-Type header"},
      {"parts swapped", {"-F", small, "-F", params}, 400, "Missing UpdateParameters part"},
      {"OnReset", {"-F", "UpdateParameters={\"@Redfish.OperationApplyTime\":\"OnReset\"};type=application/json", "-F", small},
       400, "Unsupported apply time"},
      {"lower case", {"-F", "UpdateParameters={\"@Redfish.OperationApplyTime\":\"immediate\"};type=application/json", "-F", small},
       400, "Bad request"},
      {"two targets", {"-F", "UpdateParameters={\"Targets\":[\"a\",\"b\"]};type=application/json", "-F", small}, 400,
       "Multiple targets are not supported"},
      {"one target", {"-F", "UpdateParameters={\"Targets\":[\"a\"]};type=application/json", "-F", small}, 400,
       "Unsupported target"},
      {"text image", {"-F", params, "-F", "UpdateFile=@" + root_ + "/small.bin;type=text/plain"}, 400,
       "Invalid Content Type: must be application/octet-stream"},
      {"text parameters", {"-F", "UpdateParameters={};type=text/plain", "-F", small}, 400,
       "Invalid Content Type: must be application/json"},
      {"no image", {"-F", params}, 400, "Missing UpdateFile part"},
      {"71-character boundary",
       {"-H", "Content-Type: multipart/form-data; boundary=" + std::string(71, 'q'), "--data-binary", "x"}, 400,
       "Invalid boundary"},
      {"no boundary", {"-H", "Content-Type: multipart/form-data", "--data-binary", "x"}, 400, "Invalid boundary"},
      {"chunked", {"-H", "Transfer-Encoding: chunked", "-F", params, "-F", small}, 400, "Missing Content-Length header"},
      {"over MAX_IMAGE_SIZE", {"-F", params, "-F", file}, 413, "Payload too large"},
      {"parameters over 64 KiB", {"-F", big, "-F", small}, 400, "Bad request"},
      {"malformed delimiter",
       {"-H", "Content-Type: multipart/form-data; boundary=q", "--data-binary",
        "--q\r\nContent-Disposition: form-data; name=UpdateParameters\r\nContent-Type: application/json\r\n\r\n{}\r\n--q-x"},
       400, "Format error"},
  };
  // One process answers all the cases in turn: a refusal that kept hold of the update would make
  // the following ones fail with 403.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-H", "Expect:"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Answer a = Get(kUpload, args);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    EXPECT_EQ(a.ErrorMessage(), c.message) << c.what;
  }
  // Checked once after the loop, for all cases together: no tool call, no image file and no task
  // may be left by any of them.
  EXPECT_TRUE(ToolCalls().empty()) << Read("/sim-bin.log");
  EXPECT_FALSE(ImageExists());
  EXPECT_EQ(Body("/redfish/v1/TaskService/Tasks").at("Members@odata.count").as_integer(), 0);
}

// A body that ends before its declared length: the transfer fails, the
// task ends in "Exception" with "TransferFailed", the tool never runs, and
// the next upload is accepted.
TEST_F(UpdateProcess, AFailedTransferEndsTheUpdate) {
  StartRedfish();
  // A plain socket is used because the request has to declare more bytes than it sends.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  timeval timeout{90, 0};  // beyond the service's body time-out
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The body stops inside the image, without a closing delimiter. By then the service has read the
  // parameters and the head of UpdateFile, so the update and its task exist, unlike in the
  // refusals above.
  const std::string body =
      "--q\r\nContent-Disposition: form-data; name=UpdateParameters\r\nContent-Type: application/json\r\n\r\n{}\r\n"
      "--q\r\nContent-Disposition: form-data; name=UpdateFile; filename=cut.bin\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" + std::string(5000, 'z');
  // Declares 100,000 bytes more than follow. "Connection: close" lets the reading loop below end
  // when the service closes the connection.
  const std::string request = "POST " + kUpload + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=q\r\n"
                              "Content-Length: " + std::to_string(body.size() + 100000) + "\r\n\r\n" + body;
  // With MSG_NOSIGNAL a connection closed early gives a failed check here instead of a SIGPIPE
  // that ends the test program.
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  // Closes the sending direction only: the service sees the end of the body, and its answer can
  // still be received.
  shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_NE(answer.find("Message is not full"), std::string::npos) << answer;
  const Json task = WaitState("/redfish/v1/TaskService/Tasks/1/monitor", "Exception");
  EXPECT_EQ(LastMessage(task), "TransferFailed");
  EXPECT_TRUE(ToolCalls().empty()) << Read("/sim-bin.log");
  WaitEnded();
  Step("validate", 1);
  EXPECT_EQ(Upload().status, 202);
}

// Four updates run one after the other in one service. Before each later one the log is emptied,
// so that ToolCalls lists that update alone, and the statuses left by the previous one are set
// anew where they matter.
TEST_F(UpdateProcess, ToolOutcomesAndCancels) {
  StartRedfish();
  // Already installed: completed with a warning, no activation.
  Step("install", 100);
  Answer a = Upload();
  ASSERT_EQ(a.status, 202) << a.body;
  Json task = WaitState(a.headers.Get("Location"), "Completed");
  EXPECT_EQ(task.at("TaskStatus").as_string(), "OK");
  // Refers into `task`, so it must not be used once `task` is assigned again below.
  const Json& messages = task.at("Messages");
  EXPECT_EQ(LastMessage(task), "NoOperation");
  EXPECT_EQ(messages.at(messages.size() - 1).at("MessageSeverity").as_string(), "Warning");
  EXPECT_EQ(ToolCalls(), (std::vector<std::string>{Validate(), Install()}));
  EXPECT_EQ(Get(a.headers.Get("Location")).status, 200);
  WaitEnded();

  // Validation fails: no installation.
  Write("/sim-bin.log", "");
  // Put back to 0, as the 100 from the first update would otherwise remain.
  Step("install", 0);
  Step("validate", 1);
  a = Upload();
  ASSERT_EQ(a.status, 202) << a.body;
  task = WaitState(a.headers.Get("Location"), "Exception");
  EXPECT_EQ(LastMessage(task), "VerificationFailed");
  const Answer failed = Get(a.headers.Get("Location"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(Json::Parse(failed.body).at("error").at("code").as_string(), "Base.1.13.0.GeneralError");
  EXPECT_EQ(ToolCalls(), (std::vector<std::string>{Validate()}));
  WaitEnded();

  // Cancelled while it waits for StartUpdate.
  Write("/sim-bin.log", "");
  Step("validate", 0);
  a = Upload();
  ASSERT_EQ(a.status, 202) << a.body;
  std::string monitor = a.headers.Get("Location");
  // In "Suspended" both tool calls are over, so the DELETE falls into the wait for StartUpdate.
  WaitState(monitor, "Suspended");
  Get(monitor, {"-X", "DELETE"});
  WaitState(monitor, "Canceled");
  const Answer cancelled = Get(monitor);
  EXPECT_EQ(cancelled.status, 500);
  const Json info = Json::Parse(cancelled.body).at("error").at("@Message.ExtendedInfo");
  ASSERT_EQ(info.size(), 1u) << cancelled.body;
  EXPECT_EQ(info.at(0).at("MessageId").as_string(), "TaskCancelled");
  EXPECT_EQ(info.at(0).at("MessageArgs").at(0).as_string(), Task(monitor).at("Id").as_string());
  // StartUpdate still answers 204 after the cancellation, but must not revive the update: the list
  // below has no activation.
  EXPECT_EQ(Send("POST", kStartUpdate, "{}").status, 204);
  EXPECT_EQ(ToolCalls(), (std::vector<std::string>{Validate(), Install()}));
  WaitEnded();

  // Cancelled during a slow validation: nothing is installed.
  Write("/sim-bin.log", "");
  Step("validate", 0, 2);
  a = Upload();
  ASSERT_EQ(a.status, 202) << a.body;
  monitor = a.headers.Get("Location");
  // The logged call shows that the validation has begun, and its delay of two seconds leaves time
  // for the DELETE to arrive while it runs.
  ASSERT_TRUE(WaitFor([&] { return ToolCalls().size() == 1; }, 120));
  Get(monitor, {"-X", "DELETE"});
  WaitState(monitor, "Canceled");
  // The validation's end is where the cancellation is seen.
  WaitEnded();
  // Compared only after the update has ended; right after "Canceled" the validation may still be
  // running, and an installation following it would go unnoticed.
  EXPECT_EQ(ToolCalls(), (std::vector<std::string>{Validate()}));
}

TEST_F(UpdateProcess, ImmediateForcedUpdateReplacesAPlantedLink) {
  StartRedfish();
  Write("/outside.txt", "keep");
  std::filesystem::create_directories(root_ + "/tmp");
  // Writing through this link would overwrite outside.txt, so the text "keep" proves that the link
  // was replaced and not followed.
  std::filesystem::create_symlink(root_ + "/outside.txt", ImagePath());
  const Answer a = Upload("{\"@Redfish.OperationApplyTime\":\"Immediate\",\"ForceUpdate\":true}");
  ASSERT_EQ(a.status, 202) << a.body;
  const Json task = WaitState(a.headers.Get("Location"), "Completed");
  EXPECT_EQ(Read("/outside.txt"), "keep");
  for (const Json& m : task.at("Messages").elements()) EXPECT_NE(m.at("MessageId").as_string(), "AwaitToActivate");
  // "-f" belongs to the installation alone; validation and activation are called as in an unforced
  // update. The activation comes without any StartUpdate, because the apply time is "Immediate".
  EXPECT_EQ(ToolCalls(), (std::vector<std::string>{Validate(), "-f " + Install(), "-b -c -a"}));
}

// The image goes to the file as it arrives: the service's peak memory grows
// by far less than the image.
// An image sent straight at the service at a steady 8,000 bytes a second,
// slower than a piece of the stream fills within the body deadline, is
// taken whole: the deadline counts from the last bytes received.
TEST_F(UpdateProcess, ASlowUploadIsTakenWhole) {
  StartRedfish();
  Step("validate", 0);
  // 65,536 + 16,000 is 81,536 bytes, which takes a little over ten seconds at this pace.
  std::string image(64 * 1024 + 16000, '\0');
  // The pattern runs through all 256 byte values, line ends and dashes included, so the search for
  // the delimiter meets them within the data.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  const std::string body =
      "--q\r\nContent-Disposition: form-data; name=UpdateParameters\r\nContent-Type: application/json\r\n\r\n{}\r\n"
      "--q\r\nContent-Disposition: form-data; name=UpdateFile; filename=slow.bin\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" + image + "\r\n--q--\r\n";
  redfishtest::RawClient client(port_, 60);
  ASSERT_TRUE(client.Send("POST " + kUpload + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: multipart/form-data; boundary=q\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n"));
  // 1,000 bytes every 125 ms.
  auto next = std::chrono::steady_clock::now();
  for (size_t at = 0; at < body.size(); at += 1000) {
    ASSERT_TRUE(client.Send(body.substr(at, 1000))) << at;
    // The due time advances by a fixed step from the start, so the time spent in sending does not
    // add up and slow the pace. The last substr is cut at the body's end.
    next += std::chrono::milliseconds(125);
    std::this_thread::sleep_until(next);
  }
  const std::string answer = client.ReadAnswer();
  ASSERT_EQ(answer.rfind("HTTP/1.1 202", 0), 0u) << answer;
  // The match refers into `answer`, which therefore has to stay unchanged while `monitor` is in
  // use.
  std::smatch monitor;
  ASSERT_TRUE(std::regex_search(answer, monitor, std::regex("Location: (\\S+)\r\n"))) << answer;
  WaitState(monitor[1], "Suspended");
  EXPECT_EQ(Read("/tmp/tmp_upgrade_ambc"), image);
}

TEST_F(UpdateProcess, LargeUploadIsStreamed) {
  StartRedfish();
  // Replaces the fixture's image before Upload reads it; the larger size makes a copy held in
  // memory stand out.
  MakeImage(image_, 32 * 1024 * 1024);
  // VmHWM is the highest resident size the process has reached. It does not fall when memory is
  // freed, so the difference of two readings shows even a short-lived copy of the image. Without
  // such a line the result is 0.
  auto peak = [this] {
    std::ifstream status("/proc/" + std::to_string(redfish_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));  // KiB
    return 0L;
  };
  // An ordinary request first, so that the memory taken by serving at all is already part of
  // `before`.
  Body(kUpdate);
  const long before = peak();
  Step("validate", 0);
  // The HTTP library queues what arrives without holding the sender back;
  // a sender at a link's pace keeps that queue short, so what is measured
  // is the service's own holding of the image.
  // (At that pace the upload takes seconds; a loaded machine, minutes.)
  const Answer a = Upload("{}", {"--limit-rate", "16M", "--max-time", "300"});
  ASSERT_EQ(a.status, 202) << a.body;
  WaitState(a.headers.Get("Location"), "Suspended");
  EXPECT_EQ(std::filesystem::file_size(ImagePath()), 32u * 1024 * 1024);
  EXPECT_EQ(Read("/tmp/tmp_upgrade_ambc"), Read("/img.bin"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (The sanitizers keep freed memory aside: their peak says nothing.)
  EXPECT_LT(peak() - before, 16 * 1024) << "KiB";
#endif
}

}  // namespace
