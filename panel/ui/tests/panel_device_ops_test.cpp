// The SYSTEM menu's device operations on the real controller: the USB file
// chooser, the firmware upgrade with its progress file, configuration save
// and load through the real command-line interpreter (or a stand-in for a
// given failure), and RESET. The boxes the operations open are answered as
// they appear; what ends the panel runs in a child process.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSignalSpy>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "panel/ui/clickable.h"
#include "panel/ui/screens/config_save_load.h"
#include "panel/ui/screens/firmware_upgrade.h"
#include "panel/ui/screens/usb_file_chooser.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

using panel_screens_test::PanelScreensTest;

// Every box that becomes the active modal widget, in order (a message
// box's text; "progress LABEL VALUE" for a progress box, again at each
// change), answered by the first rule whose text part it contains.
class Boxes {
 public:
  Boxes() {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  // A box whose text contains `part` is answered with `button`.
  void Answer(const QString& part, const QString& button) { rules_.append({part, button}); }
  // No rules, nothing seen.
  void Reset() {
    rules_.clear();
    seen.clear();
  }
  // Called with each new box (a screenshot, a record).
  std::function<void(QWidget*, const QString&)> onBox;

  QStringList seen;
  QStringList buttons;  // the buttons of the last answered box

  bool Saw(const QString& part) const {
    for (const QString& s : seen)
      if (s.contains(part)) return true;
    return false;
  }
  // The boxes seen, one a line, for failure messages.
  std::string Text() const { return seen.join(QStringLiteral(" | ")).toStdString(); }

 private:
  void Poll() {
    QWidget* widget = QApplication::activeModalWidget();
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      text = box->text();
    } else if (auto* progress = qobject_cast<QProgressDialog*>(widget)) {
      text = QStringLiteral("progress %1 %2").arg(progress->labelText()).arg(progress->value());
    }
    if (widget == nullptr || text == last_) return;
    last_ = text;
    seen.append(text);
    if (onBox) onBox(widget, text);
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr) return;
    for (const auto& rule : rules_) {
      if (!text.contains(rule.first)) continue;
      buttons.clear();
      for (QAbstractButton* b : box->buttons()) buttons.append(b->text());
      for (QAbstractButton* b : box->buttons())
        if (b->text() == rule.second) {
          b->click();
          last_.clear();
          return;
        }
    }
  }

  QTimer poll_;
  QString last_;
  QList<QPair<QString, QString>> rules_;
};

class PanelDeviceOps : public PanelScreensTest {
 protected:
  void SetUp() override {
    PanelScreensTest::SetUp();
    if (HasFatalFailure()) return;
    // The programs the panel starts find the board by the environment.
    setenv("AMB_ROOT", root_.c_str(), 1);
    for (const char* tool : {"reboot", "kestrun"}) InstallStub(tool);
    std::filesystem::create_directories(root_ + "/mnt/usb");
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    unsetenv("AMB_ROOT");
    PanelScreensTest::TearDown();
  }

  void InstallStub(const char* tool) {
    const std::string path = root_ + "/sim-bin/" + tool;
    std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh", path,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
  }
  // An executable script in sim-bin in place of `tool`.
  void Script(const std::string& tool, const std::string& body) {
    const std::string path = root_ + "/sim-bin/" + tool;
    std::filesystem::remove(path);
    Write("/sim-bin/" + tool, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
  }
  // An interpreter that records its arguments in ambcli.log, prints
  // `output` and exits with `status`.
  void FailingAmbcli(const std::string& output, int status) {
    Script("ambcli", "for a; do printf '[%s] ' \"$a\"; done >> " + root_ + "/ambcli.log; echo >> " + root_ +
                         "/ambcli.log\nprintf '%s' '" + output + "'\nexit " + std::to_string(status) + "\n");
  }
  void SetFlags(unsigned flags) {
    const std::string set = amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController",
                                                            "ambHpiCurrentFENNICKFlagsSet " + std::to_string(flags));
    ASSERT_NE(set.find("result=0"), std::string::npos) << set;
  }
  void Stick(const std::string& name, const std::string& content = "x") { Write("/mnt/usb/" + name, content); }
  // The records of `tool` in sim-bin.log, without the tool's name and uid.
  std::vector<std::string> Records(const std::string& tool) const {
    std::vector<std::string> found;
    std::istringstream log(Read("/sim-bin.log"));
    const std::string head = tool + " uid=" + std::to_string(getuid());
    for (std::string line; std::getline(log, line);)
      if (line.rfind(head, 0) == 0) found.push_back(line.substr(std::min(line.size(), head.size() + 1)));
    return found;
  }
  void ClearRecords() { Write("/sim-bin.log", ""); }

  // Taps the SYSTEM menu's `entry` from the main menu or the SYSTEM menu.
  void System(const QString& entry) {
    if (Title() != QLatin1String("SYSTEM")) {
      ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
    }
    Tap(Item(entry));
  }
  // Lets the panel run until `done` or the deadline.
  bool Until(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }

  // The rows of the current chooser.
  QStringList Rows() const {
    QStringList texts;
    for (Clickable* row : Current()->findChildren<Clickable*>()) texts.append(row->text());
    return texts;
  }
  Clickable* Row(const QString& text) const {
    for (Clickable* row : Current()->findChildren<Clickable*>())
      if (row->text() == text) return row;
    ADD_FAILURE() << "no row " << text.toStdString();
    return nullptr;
  }

  // The upgrade monitor runs: a new lock file brings up its box.
  ::testing::AssertionResult MonitorRuns() {
    Write("/tmp/.upgrade_lock", "");
    const auto lockBox = [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      return box != nullptr && box->text().contains(QStringLiteral("F/W upgrade in progress..."));
    };
    const bool shown = Until(lockBox, 8000);
    std::filesystem::remove(root_ + "/tmp/.upgrade_lock");
    if (!shown) return ::testing::AssertionFailure() << "no upgrade box";
    if (!Until([&] { return !lockBox(); }, 8000)) return ::testing::AssertionFailure() << "the upgrade box stays";
    return ::testing::AssertionSuccess();
  }

  // The panel in a child process of its own (a copy of this one forked
  // before it made any thread), running `drive` on its window; the texts
  // of the boxes it shows go to <root>/boxes.log. Ends by the operation (or
  // is killed at the end of the test).
  void PanelChild(const std::function<void()>& drive) {
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ != 0) return;
    panel_ui_test::EnsureApp();
    program_ = std::make_unique<Fennick>();
    if (program_->start(qApp, {}) != 0 || !QTest::qWaitForWindowExposed(Window())) _exit(2);
    Boxes boxes;
    boxes.Answer(QStringLiteral("Are you sure?"), QStringLiteral("Yes"));
    boxes.onBox = [this](QWidget*, const QString& text) {
      std::ofstream(root_ + "/boxes.log", std::ios::app) << text.toStdString() << "\n";
    };
    drive();
    QTest::qWait(120000);
    _exit(3);
  }
  // Waits for the child's end: its exit status (128 + N for signal N), or
  // -1 while it still runs after `seconds`.
  int ChildEnd(int seconds) { return amb::testsupport::WaitChildExit(child_, seconds); }
  bool ChildRuns() {
    int status = 0;
    return child_ > 0 && waitpid(child_, &status, WNOHANG) == 0;
  }
  // Waits for `done` without an application object (the parent of a panel
  // child has none).
  static bool WaitFile(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
      if (done()) return true;
      usleep(20000);
    }
    return done();
  }

  pid_t child_ = -1;
};

// The chooser on a stick of its own (no controller needed): directories
// first and in bold, then the files that match, never "." or ".."; a
// directory opens a chooser on top; a file reaches the receiver with the
// directory where it was tapped.
// A chooser that keeps the choices it receives (the slot is the
// chooser's own, so no meta-object of its own is needed).
class RecordingChooser : public FileDialog {
 public:
  using FileDialog::FileDialog;
  void selectedSlot(QDir dir, QString fileName) override { chosen.append({dir.absolutePath(), fileName}); }
  QList<QPair<QString, QString>> chosen;
};

QStringList RowTexts(QWidget* chooser) {
  QStringList texts;
  for (Clickable* row : chooser->findChildren<Clickable*>()) texts.append(row->text());
  return texts;
}

TEST_F(PanelDeviceOps, ChooserListsDirectoriesThenMatchingFiles) {
  panel_ui_test::EnsureApp();
  const QString usb = usbMountPoint();
  for (const char* dir : {"old", "fw.img", "a/b/c", ".hidden"}) std::filesystem::create_directories(root_ + "/mnt/usb/" + dir);
  for (const char* file : {"Z.img", "b.DAT", "c.dat", "notes.txt", ".secret.img", "a/b/c/deep.img", "a/top.img"})
    Stick(file);
  const QStringList filters = {QStringLiteral("*.img"), QStringLiteral("*.dat")};
  QString receiverTitle = QStringLiteral("RECEIVER");
  RecordingChooser receiver(receiverTitle, filters, nullptr, QDir(usb));
  ClearRecords();
  QString title = QStringLiteral("SELECT FILE");
  FileDialog top(title, filters, &receiver, QDir(usb));
  EXPECT_EQ(title, QStringLiteral("SELECT FILE"));
  // Name patterns match without regard to case, as on the stick's file
  // system.
  EXPECT_EQ(RowTexts(&top), QStringList({"a", "fw.img", "old", "b.DAT", "c.dat", "Z.img"}));
  EXPECT_EQ(Records("usb"), (std::vector<std::string>{"[mount]", "[umount]"}));

  // Three levels down, each titled with its directory; the file goes to the
  // top-level receiver with the directory of its level.
  std::vector<std::unique_ptr<View>> pushed;
  FileDialog* level = &top;
  for (const char* name : {"a", "b", "c"}) {
    View* next = nullptr;
    QObject::connect(level, &View::push, [&](View* view) { next = view; });
    level->itemClickedSlot(level->findChildren<Clickable*>().value(0));
    ASSERT_NE(next, nullptr) << name;
    pushed.emplace_back(next);
    EXPECT_EQ(next->windowTitle(), QString::fromLatin1(name));
    level = static_cast<FileDialog*>(next);
  }
  EXPECT_EQ(RowTexts(level), QStringList({"deep.img"}));
  level->itemClickedSlot(level->findChildren<Clickable*>().value(0));
  ASSERT_EQ(receiver.chosen.size(), 1);
  EXPECT_EQ(receiver.chosen[0].first, usb + QStringLiteral("/a/b/c"));
  EXPECT_EQ(receiver.chosen[0].second, QStringLiteral("deep.img"));

  // Without a receiver a tapped file goes nowhere.
  QString plain = QStringLiteral("PLAIN");
  FileDialog lone(plain, filters, nullptr, QDir(usb));
  lone.itemClickedSlot(lone.findChildren<Clickable*>().value(4));
  EXPECT_EQ(receiver.chosen.size(), 1);

  // The stick gone before a tap: "Media not found", nothing chosen.
  Write("/sim-bin/usb.status", "1\n");
  Boxes boxes;
  boxes.Answer(QStringLiteral("Media not found"), QStringLiteral("OK"));
  top.itemClickedSlot(top.findChildren<Clickable*>().value(4));
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Media not found"))) << boxes.Text();
  EXPECT_EQ(receiver.chosen.size(), 1);

  // No stick when built: titled ERROR, empty, nothing unmounted.
  ClearRecords();
  QString missing = QStringLiteral("SELECT FILE");
  FileDialog none(missing, filters, &receiver, QDir(usb));
  EXPECT_EQ(missing, QStringLiteral("ERROR"));
  EXPECT_EQ(none.windowTitle(), QStringLiteral("ERROR"));
  EXPECT_TRUE(RowTexts(&none).isEmpty());
  EXPECT_EQ(Records("usb"), (std::vector<std::string>{"[mount]"}));

  // An empty stick: an empty chooser with its title.
  std::filesystem::remove(root_ + "/sim-bin/usb.status");
  std::filesystem::remove_all(root_ + "/mnt/usb");
  std::filesystem::create_directories(root_ + "/mnt/usb");
  QString empty = QStringLiteral("SELECT FILE");
  FileDialog blank(empty, filters, &receiver, QDir(usb));
  EXPECT_EQ(blank.windowTitle(), QStringLiteral("SELECT FILE"));
  EXPECT_TRUE(RowTexts(&blank).isEmpty());
}

// UPDATE F/W as the operator walks it: refused without the flag, no stick,
// then the chooser, the question, the progress, the activation and the main
// menu; a stick name with shell words reaches the tool as one argument.
TEST_F(PanelDeviceOps, FirmwareUpgradeFromTheStick) {
  StartPanel();
  Boxes boxes;
  boxes.Answer(QStringLiteral("This function is disabled"), QStringLiteral("OK"));
  boxes.Answer(QStringLiteral("Media not found"), QStringLiteral("OK"));
  boxes.Answer(QStringLiteral("Are you sure?"), QStringLiteral("Yes"));
  boxes.Answer(QStringLiteral("Upgrade failed"), QStringLiteral("OK"));
  System(QStringLiteral("UPDATE F/W"));
  ASSERT_TRUE(Until([&] { return boxes.Saw(QStringLiteral("This function is disabled")); })) << boxes.Text();
  ASSERT_TRUE(Until([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_TRUE(Records("usb").empty());
  EXPECT_EQ(Title(), QStringLiteral("SYSTEM"));

  SetFlags(0x4);
  Write("/sim-bin/usb.status", "1\n");
  boxes.seen.clear();
  Tap(Item(QStringLiteral("UPDATE F/W")));
  ASSERT_TRUE(Until([&] { return boxes.Saw(QStringLiteral("Media not found")); })) << boxes.Text();
  EXPECT_TRUE(boxes.seen.value(0).contains(QStringLiteral("Scanning media..."))) << boxes.Text();
  ASSERT_TRUE(Until([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(Title(), QStringLiteral("SYSTEM"));

  std::filesystem::remove(root_ + "/sim-bin/usb.status");
  Stick("fw.img");
  Stick("notes.txt");
  std::filesystem::create_directories(root_ + "/mnt/usb/old");
  Write("/sim-bin/rupgrade.progress", "Preparing for upgrade: 0%\nsleep 1\nWriting image: 40%\nsleep 2\nSUCCESS\n");
  boxes.seen.clear();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("UPDATE F/W")), QStringLiteral("SELECT FILE")));
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Scanning media..."))) << boxes.Text();
  EXPECT_EQ(Rows(), QStringList({"old", "fw.img"}));
  Shot(QStringLiteral("select-file"));

  ClearRecords();
  bool progressShot = false;
  boxes.onBox = [&](QWidget*, const QString& text) {
    if (!progressShot && text == QLatin1String("progress Writing image 40")) {
      progressShot = true;
      Shot(QStringLiteral("upgrade-progress"));
    }
  };
  Tap(Row(QStringLiteral("fw.img")));
  ASSERT_TRUE(Until([&] { return Title() == QLatin1String("MAIN MENU"); }, 30000)) << boxes.Text();
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Load file fw.img:<br>Are you sure?"))) << boxes.Text();
  EXPECT_TRUE(boxes.Saw(QStringLiteral("progress Writing image 40"))) << boxes.Text();
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Activating..."))) << boxes.Text();
  EXPECT_TRUE(progressShot);
  const std::string key = "[" + root_ + "/var/data/public.key]";
  EXPECT_EQ(Records("rupgrade"),
            (std::vector<std::string>{"[-b] [-k] " + key + " [" + root_ + "/mnt/usb/fw.img]", "[-ac]"}));
  EXPECT_EQ(Records("usb").empty() ? "" : Records("usb").back(), "[umount]");
  EXPECT_TRUE(MonitorRuns());

  // Shell words in a name stay one argument.
  const std::string trap = "y;touch BOOM;.img";
  Stick(trap);
  ClearRecords();
  System(QStringLiteral("UPDATE F/W"));
  ASSERT_TRUE(Until([&] { return Title() == QLatin1String("SELECT FILE"); }));
  Tap(Row(QString::fromStdString(trap)));
  ASSERT_TRUE(Until([&] { return Title() == QLatin1String("MAIN MENU"); }, 30000)) << boxes.Text();
  const std::vector<std::string> installs = Records("rupgrade");
  EXPECT_EQ(installs.empty() ? "" : installs[0], "[-b] [-k] " + key + " [" + root_ + "/mnt/usb/" + trap + "]");
  for (const std::string& place : {root_ + "/BOOM", root_ + "/mnt/usb/BOOM", root_ + "/sim-bin/BOOM", std::string("BOOM")})
    EXPECT_FALSE(std::filesystem::exists(place)) << place;
}

// Every way an upgrade ends: what the operator sees, the result, the
// install calls, and the upgrade monitor running again afterwards.
TEST_F(PanelDeviceOps, FirmwareUpgradeEndings) {
  StartPanel();
  setUpgradeStallLimit(4000);
  const std::string image = root_ + "/mnt/usb/fw.img";
  const std::string install = "[-b] [-k] [" + root_ + "/var/data/public.key] [" + image + "]";
  const std::string forced = "[-f] " + install;
  struct Case {
    const char* name;
    const char* progress;  // the tool's lines; null: no progress file
    int status;            // the install's exit status
    const char* answer;    // to the same-version question
    int result;
    const char* shown;
    std::vector<std::string> calls;
    const char* earlier = nullptr;  // the progress file an earlier run left
    const char* before = nullptr;   // a box shown before `shown`
  };
  const Case cases[] = {
      {"install fails", "SUCCESS\n", 3, nullptr, 3, "Upgrade failed\n(error 3)", {install}},
      {"no progress file", nullptr, 0, nullptr, -1, "Upgrade failed\n(unable to get stage)", {install}},
      {"stalled", "Writing image: 40%\n", 0, nullptr, -1, "Upgrade failed\n(unable to get stage)", {install}},
      {"same version, no", "FAILED: 100 (same version)\n", 0, "No", -1, "Firmware already\nup to date: upgrade anyway?",
       {install}},
      {"same version, forced", "FAILED: 100 (same version)\n", 0, "Yes", -1, "Upgrade failed\n(same version)",
       {install, forced}},
      {"other failure", "FAILED: 12 (bad signature)\n", 0, nullptr, -1, "Upgrade failed\n(bad signature)", {install}},
      {"unknown line", "Flashing\n", 0, nullptr, -1, "Unexpected upgrade status", {install}},
      {"empty line", "\n", 0, nullptr, -1, "Unexpected upgrade status", {install}},
      {"success", "Erasing flash: 10%\nsleep 1\nSUCCESS\n", 0, nullptr, 0, "Activating...", {install, "[-ac]"}},
      // The tool writes its first line after it has returned; the last
      // run's SUCCESS activates nothing.
      {"success left by an earlier run", "sleep 1\nWriting image: 40%\nsleep 1\nSUCCESS\n", 0, nullptr, 0,
       "Activating...", {install, "[-ac]"}, "SUCCESS\n", "progress Writing image 40"},
      {"only an earlier run's success", nullptr, 0, nullptr, -1, "Upgrade failed\n(unable to get stage)", {install},
       "SUCCESS\n"},
      {"an earlier run's refusal", "sleep 1\nSUCCESS\n", 0, "No", 0, "Activating...", {install, "[-ac]"},
       "FAILED: 100 (same version)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    std::filesystem::remove(root_ + "/tmp/.upgrade_progress");
    std::filesystem::remove(root_ + "/sim-bin/rupgrade.progress");
    if (c.progress != nullptr) Write("/sim-bin/rupgrade.progress", c.progress);
    if (c.earlier != nullptr) Write("/tmp/.upgrade_progress", c.earlier);
    Write("/sim-bin/rupgrade.status", std::to_string(c.status) + "\n");
    Boxes boxes;
    boxes.Answer(QStringLiteral("Upgrade failed"), QStringLiteral("OK"));
    boxes.Answer(QStringLiteral("Unexpected upgrade status"), QStringLiteral("OK"));
    if (c.answer != nullptr) boxes.Answer(QStringLiteral("Firmware already"), QString::fromLatin1(c.answer));
    EXPECT_EQ(runUpgrade(QString::fromStdString(image), false), c.result) << boxes.Text();
    EXPECT_TRUE(boxes.Saw(QString::fromLatin1(c.shown))) << boxes.Text();
    if (c.before != nullptr) {
      const auto at = [&](const char* part) {
        for (int i = 0; i < boxes.seen.size(); ++i)
          if (boxes.seen[i].contains(QLatin1String(part))) return i;
        return -1;
      };
      EXPECT_GE(at(c.before), 0) << boxes.Text();
      EXPECT_LT(at(c.before), at(c.shown)) << boxes.Text();
    }
    EXPECT_EQ(Records("rupgrade"), c.calls);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(MonitorRuns());
  }

  // The activation fails: its status is shown.
  Script("rupgrade", "[ \"$1\" = -ac ] && exit 4\necho SUCCESS > " + root_ + "/tmp/.upgrade_progress\n");
  Boxes boxes;
  boxes.Answer(QStringLiteral("Activation failed"), QStringLiteral("OK"));
  EXPECT_EQ(runUpgrade(QString::fromStdString(image), false), -1);
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Activation failed\n(error 4)"))) << boxes.Text();
  EXPECT_TRUE(MonitorRuns());
}

// SAVE CONFIG with the flags clear: the real interpreter writes the archive
// onto the stick and the panel names it; its failures as the operator sees
// them, whatever language it speaks.
TEST_F(PanelDeviceOps, SaveConfigurationToTheStick) {
  StartPanel();
  Boxes boxes;
  QString saved;
  boxes.onBox = [&](QWidget*, const QString& text) {
    if (saved.isEmpty() && text.contains(QStringLiteral("Saved as"))) {
      saved = text;
      Shot(QStringLiteral("config-saved"));
    }
  };
  boxes.Answer(QStringLiteral("Saved as"), QStringLiteral("OK"));
  System(QStringLiteral("SAVE CONFIG"));
  ASSERT_TRUE(Until([&] { return !saved.isEmpty(); }, 60000)) << boxes.Text() << Read("/ambc.log");
  EXPECT_TRUE(boxes.seen.value(0).contains(QStringLiteral("Saving configuration..."))) << boxes.Text();
  EXPECT_EQ(boxes.buttons, QStringList({"OK"}));
  std::smatch name;
  const std::string text = saved.toStdString();
  ASSERT_TRUE(std::regex_search(text, name, std::regex("Saved as:\n(config_saved_([0-9]+)\\.cfg\\.tgz)<"))) << text;
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ + "/mnt/usb/" + name[1].str())) << name[1];
  ASSERT_TRUE(Until([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(Title(), QStringLiteral("SYSTEM"));
  // The cases' own answers only.
  boxes.onBox = nullptr;
  boxes.Reset();

  struct Case {
    const char* name;
    const char* output;
    int status;
    const char* shown;
  };
  const Case cases[] = {
      {"timed out", "Reservation id: 5\nambcli - creation of saved configuration has timed out!\n", 255,
       "Config saving failed\n(error 255)"},
      {"another language", "Reservation id: 7\nConfiguration sauvegardée sous : /mnt/usb/config_saved_7.cfg.tgz\n", 0,
       "Saved as:\nconfig_saved_7.cfg.tgz<"},
      {"no archive named", "Reservation id: 8\n", 0, "Config saving failed<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingAmbcli(c.output, c.status);
    Boxes answers;
    answers.Answer(QStringLiteral("Config saving failed"), QStringLiteral("OK"));
    answers.Answer(QStringLiteral("Saved as"), QStringLiteral("OK"));
    EXPECT_EQ(saveConfiguration(), nullptr);
    EXPECT_TRUE(answers.Saw(QString::fromUtf8(c.shown))) << answers.Text();
  }
  EXPECT_EQ(Read("/ambcli.log"), "[config] [save] \n[config] [save] \n[config] [save] \n");

  // No stick: the interpreter is not asked.
  Write("/sim-bin/usb.status", "1\n");
  Boxes answers;
  answers.Answer(QStringLiteral("Media not found"), QStringLiteral("OK"));
  EXPECT_EQ(saveConfiguration(), nullptr);
  EXPECT_TRUE(answers.Saw(QStringLiteral("Media not found"))) << answers.Text();
  const std::string calls = Read("/ambcli.log");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 3);
}

// LOAD CONFIG: refused without its flag; the chooser offers archives only;
// No keeps the chooser; a failing interpreter shows its raw wait status and
// the main menu; stick names reach it as one argument.
TEST_F(PanelDeviceOps, LoadConfigurationRefusalsAndFailures) {
  StartPanel();
  Boxes boxes;
  boxes.Answer(QStringLiteral("This function is disabled"), QStringLiteral("OK"));
  boxes.Answer(QStringLiteral("Config loading failed"), QStringLiteral("OK"));
  System(QStringLiteral("LOAD CONFIG"));
  ASSERT_TRUE(Until([&] { return boxes.Saw(QStringLiteral("This function is disabled")); })) << boxes.Text();
  EXPECT_TRUE(Records("usb").empty());

  SetFlags(0x8);
  Stick("site.cfg.tgz");
  Stick("fw.img");
  FailingAmbcli("", 1);
  ASSERT_TRUE(Until([] { return QApplication::activeModalWidget() == nullptr; }));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("LOAD CONFIG")), QStringLiteral("SELECT FILE")));
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Scanning media..."))) << boxes.Text();
  EXPECT_EQ(Rows(), QStringList({"site.cfg.tgz"}));

  boxes.Answer(QStringLiteral("Load file site.cfg.tgz"), QStringLiteral("No"));
  Tap(Row(QStringLiteral("site.cfg.tgz")));
  ASSERT_TRUE(Until([&] { return boxes.Saw(QStringLiteral("Load file site.cfg.tgz:<br>Are you sure?")); })) << boxes.Text();
  ASSERT_TRUE(Until([] { return QApplication::activeModalWidget() == nullptr; }));
  QTest::qWait(300);
  EXPECT_EQ(Title(), QStringLiteral("SELECT FILE"));
  EXPECT_EQ(Read("/ambcli.log"), "");

  boxes.Reset();
  boxes.Answer(QStringLiteral("Are you sure?"), QStringLiteral("Yes"));
  boxes.Answer(QStringLiteral("Config loading failed"), QStringLiteral("OK"));
  Tap(Row(QStringLiteral("site.cfg.tgz")));
  ASSERT_TRUE(Until([&] { return Title() == QLatin1String("MAIN MENU"); })) << boxes.Text();
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Loading Configuration..."))) << boxes.Text();
  EXPECT_TRUE(boxes.Saw(QStringLiteral("Config loading failed\n(error 256)"))) << boxes.Text();
  EXPECT_EQ(Read("/ambcli.log"), "[config] [load] [/mnt/usb/site.cfg.tgz] \n");

  Write("/ambcli.log", "");
  EXPECT_EQ(loadConfiguration(QString::fromStdString(root_ + "/mnt/usb/x;touch BOOM;.cfg.tgz")), -1);
  EXPECT_EQ(Read("/ambcli.log"), "[config] [load] [/mnt/usb/x;touch BOOM;.cfg.tgz] \n");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/BOOM"));
  EXPECT_FALSE(std::filesystem::exists("BOOM"));
}

// A successful load: the real interpreter copies the archive over the
// update package, the controller restarts and hands it to its applier, and
// the panel restarts itself.
TEST_F(PanelDeviceOps, LoadedConfigurationRestartsControllerAndPanel) {
  // The applier keeps a copy of the package it is given (the controller
  // removes the package after it).
  Script("kestrun", "cp \"$1\" " + root_ + "/kestrun.package\necho \"kestrun $*\" >> " + root_ + "/kestrun.log\n");
  StartAmbc();
  SetFlags(0x8);
  Stick("site.cfg.tgz", "archive bytes");
  PanelChild([this] {
    System(QStringLiteral("LOAD CONFIG"));
    if (!Until([&] { return Title() == QLatin1String("SELECT FILE"); })) _exit(4);
    Tap(Row(QStringLiteral("site.cfg.tgz")));
  });
  ASSERT_EQ(ChildEnd(90), 128 + SIGKILL) << Read("/boxes.log");
  const std::string boxes = Read("/boxes.log");
  EXPECT_NE(boxes.find("Load file site.cfg.tgz:<br>Are you sure?"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("Restarting..."), std::string::npos) << boxes;
  EXPECT_EQ(Records("st7775").empty() ? "" : Records("st7775").back(), "[-r] [0]");
  ASSERT_TRUE(WaitFile([&] { return !Read("/kestrun.log").empty(); }, 60)) << Read("/ambc.log");
  EXPECT_EQ(Read("/kestrun.log"), "kestrun " + root_ + "/var/nvdata/config/config_update.tgz\n");
  EXPECT_EQ(Read("/kestrun.package"), "archive bytes");
}

// RESET: No leaves the SYSTEM menu and runs nothing.
TEST_F(PanelDeviceOps, ResetDeclined) {
  StartPanel();
  FailingAmbcli("", 0);
  Boxes boxes;
  boxes.Answer(QStringLiteral("Reset Device"), QStringLiteral("No"));
  System(QStringLiteral("RESET"));
  ASSERT_TRUE(Until([&] { return boxes.Saw(QStringLiteral("Reset Device:<br>Are you sure?")); })) << boxes.Text();
  ASSERT_TRUE(Until([] { return QApplication::activeModalWidget() == nullptr; }));
  QTest::qWait(300);
  EXPECT_EQ(Title(), QStringLiteral("SYSTEM"));
  EXPECT_EQ(Window()->viewStack().size(), 1);
  EXPECT_EQ(Read("/ambcli.log"), "");
  EXPECT_TRUE(Records("reboot").empty());
}

// RESET confirmed: the controller reboots the board through the
// interpreter, once; the panel waits.
TEST_F(PanelDeviceOps, ResetRebootsThroughTheController) {
  StartAmbc();
  PanelChild([this] { System(QStringLiteral("RESET")); });
  ASSERT_TRUE(WaitFile([&] { return !Records("reboot").empty(); }, 30)) << Read("/boxes.log") << Read("/ambc.log");
  EXPECT_NE(Read("/boxes.log").find("Rebooting..."), std::string::npos) << Read("/boxes.log");
  EXPECT_NE(amb::testsupport::WaitChildExit(ambc_, 30), -1);  // the controller has stopped
  sleep(2);
  EXPECT_EQ(Records("reboot").size(), 1u) << Read("/sim-bin.log");
  EXPECT_TRUE(ChildRuns());  // the panel waits for the end
}

// An interpreter that fails: the panel reboots the board itself at once,
// and again about 30 s later.
TEST_F(PanelDeviceOps, ResetFallsBackToTheSystemReboot) {
  StartAmbc();
  FailingAmbcli("", 1);
  PanelChild([this] { System(QStringLiteral("RESET")); });
  ASSERT_TRUE(WaitFile([&] { return !Records("reboot").empty(); }, 30)) << Read("/boxes.log");
  QElapsedTimer since;
  since.start();
  EXPECT_EQ(Read("/ambcli.log"), "[reboot] \n");
  ASSERT_TRUE(WaitFile([&] { return Records("reboot").size() == 2; }, 90)) << Read("/sim-bin.log");
  EXPECT_GE(since.elapsed(), 28000);
  EXPECT_EQ(Read("/ambcli.log"), "[reboot] \n[reboot] \n");
}

}  // namespace

