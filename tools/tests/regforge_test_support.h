// Shared pieces of the regforge tests: a working directory with files, and
// runs of the regforge program in it.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace regforgetest {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

class WorkDir {
 public:
  const std::string& path() const { return root_.path(); }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path() + "/" + name;
    std::ofstream(file, std::ios::trunc) << text;
    return file;
  }

  // Runs regforge with `args` in this directory; its standard output goes to
  // `stdoutPath` when given (then `out` stays empty).
  ProgramRun Regforge(std::vector<std::string> args, const std::string& stdoutPath = "") const {
    const std::string out = path() + "/regforge.out";
    const std::string err = path() + "/regforge.err";
    ProgramRun run;
    run.status = amb::testsupport::RunChild({.bin = amb::testsupport::kAmbBinaryDir + "/regforge",
                                             .args = std::move(args), .dir = path(),
                                             .out = stdoutPath.empty() ? out : stdoutPath, .err = err, .seconds = 60});
    if (stdoutPath.empty()) run.out = amb::testsupport::ReadFile(out);
    run.err = amb::testsupport::ReadFile(err);
    return run;
  }

 private:
  amb::testsupport::TempRoot root_{"regforge"};
};

inline bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace regforgetest
