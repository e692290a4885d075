// Reading a multipart/form-data request body part by part while it arrives.
// The body is never held whole: the reader takes the input in pieces of at
// most 64 KiB, cuts it at the boundary delimiters, parses each part's header
// block and hands the part's content to its consumer as it is read. Only
// the bytes of one input piece and a few held-back bytes that may begin a
// delimiter are kept.
//
// A delimiter is two hyphens and the boundary text at the start of the body
// or after CR LF, followed by optional blanks and tabs and CR LF (one or
// more CRs before the LF); two hyphens right after the boundary text close
// the body. The CR LF before a delimiter belongs to the delimiter. At most
// the declared length of the body is read.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "redfish/http_message.h"

namespace utility {

class MultipartMessageReader;

// The content of one part, read by its consumer while the reader fills it.
class PartBody {
 public:
  struct State;
  PartBody(std::shared_ptr<MultipartMessageReader> reader, std::shared_ptr<State> state)
      : reader_(std::move(reader)), state_(std::move(state)) {}
  // Up to `size` bytes of the part's content: their count, 0 at the part's
  // end. Throws Http::BadRequest: "Message is not full" when the body ended
  // before the part did, "Format error" for a malformed body, "Bad request"
  // when the body could not be read.
  size_t Read(char* buffer, size_t size);
  // Reads the rest of the part into `out`; more than `limit` bytes throws
  // Http::BadRequest "Bad request".
  void ReadAll(std::string& out, size_t limit);

 private:
  std::shared_ptr<MultipartMessageReader> reader_;
  std::shared_ptr<State> state_;
};

// One part: its header fields (names without regard to case; a repeated
// field's values joined by ", ") and its content.
struct MimeMessage {
  HttpHeaders headers;
  std::shared_ptr<PartBody> body;
};

class MultipartMessageReader : public std::enable_shared_from_this<MultipartMessageReader> {
 public:
  // The largest header block of a part; a longer one is a format error.
  static constexpr size_t kMaxHeaderBlock = 8 * 1024;

  // A reader of the body read by `input`, of `length` declared bytes, cut at
  // `boundary` (without its two leading hyphens). An unset input throws
  // std::logic_error.
  static std::shared_ptr<MultipartMessageReader> make_reader(HttpRequest::BodyStream input, size_t length,
                                                             std::string boundary);

  // The next part, its header block read; nullptr when the body holds no
  // further part (also when it ended early: the open part's content then
  // fails with "Message is not full"). The content of a part not read to
  // its end is skipped. A malformed body throws Http::BadRequest "Format
  // error", and so does every later call.
  std::shared_ptr<MimeMessage> next_part();

 private:
  friend class PartBody;
  MultipartMessageReader(HttpRequest::BodyStream input, size_t length, std::string boundary);

  // Scans more input until `done` holds, the body is finished or failed.
  // Called with the mutex held.
  template <class Done>
  void PumpUntil(Done done);
  // Reads and scans one piece of input; false when there is no more.
  bool ScanMore();
  // Scans in_ from inPos_; stops early when a part's header block ends.
  void Scan();
  void Content(const char* bytes, size_t count);
  void FlushHeld();
  void EndPart();
  void StartPart();
  void Fail(const std::exception_ptr& error);
  void Finish();
  // Ends the open part, cleanly or with `error`.
  void CloseBody(const std::exception_ptr& error);

  std::mutex mutex_;
  HttpRequest::BodyStream input_;
  std::string boundary_;
  size_t limit_;
  size_t received_ = 0;  // bytes taken from the input
  std::string in_;       // the input piece being scanned
  size_t inPos_ = 0;
  // Scanner: phase 0 preamble, 1 delimiter line, 2 part, 3 finished.
  // step: 0 after a CR, 1 start of a line, 2 after "-", 3 matching the
  // boundary, 4 after the boundary, 5 after "-" behind the boundary, 6
  // ordinary bytes.
  int phase_ = 0;
  int step_ = 1;
  size_t matched_ = 0;
  std::string held_;  // bytes that may begin a delimiter
  // The header block of the current part.
  int headerState_ = 0;  // 0 name, 1 value, 2 after CR of a field, 3 after CR at a line start
  size_t headerBytes_ = 0;
  HttpHeaders headers_;
  std::string name_;
  std::string value_;
  std::shared_ptr<PartBody::State> body_;   // the part whose content is being read
  std::shared_ptr<MimeMessage> ready_;      // a part not handed out yet
  std::shared_ptr<PartBody::State> readyBody_;
  std::exception_ptr error_;
};

}  // namespace utility
