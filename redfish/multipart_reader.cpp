#include "redfish/multipart_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "redfish/http_error.h"

namespace utility {

namespace {

constexpr size_t kInputPiece = 64 * 1024;

std::exception_ptr FormatError() { return std::make_exception_ptr(Http::BadRequest("Format error")); }
std::exception_ptr NotFull() { return std::make_exception_ptr(Http::BadRequest("Message is not full")); }

}  // namespace

struct PartBody::State {
  std::string out;  // content not read yet, from `pos` on
  size_t pos = 0;
  bool ended = false;
  std::exception_ptr error;  // why the part ended early
  bool Empty() const { return pos >= out.size(); }
};

size_t PartBody::Read(char* buffer, size_t size) {
  MultipartMessageReader& reader = *reader_;
  std::lock_guard<std::mutex> lock(reader.mutex_);
  State& s = *state_;
  if (s.Empty() && !s.ended) reader.PumpUntil([&s] { return !s.Empty() || s.ended; });
  if (!s.Empty()) {
    const size_t n = std::min(size, s.out.size() - s.pos);
    std::memcpy(buffer, s.out.data() + s.pos, n);
    s.pos += n;
    if (s.Empty()) {
      s.out.clear();
      s.pos = 0;
    }
    return n;
  }
  if (s.error) std::rethrow_exception(s.error);
  return 0;
}

void PartBody::ReadAll(std::string& out, size_t limit) {
  out.clear();
  char buffer[4096];
  for (;;) {
    const size_t n = Read(buffer, sizeof buffer);
    if (n == 0) return;
    if (out.size() + n > limit) throw Http::BadRequest("Bad request");
    out.append(buffer, n);
  }
}

MultipartMessageReader::MultipartMessageReader(HttpRequest::BodyStream input, size_t length, std::string boundary)
    : input_(std::move(input)), boundary_(std::move(boundary)), limit_(length) {}

std::shared_ptr<MultipartMessageReader> MultipartMessageReader::make_reader(HttpRequest::BodyStream input,
                                                                            size_t length, std::string boundary) {
  if (!input) throw std::logic_error("uninitialized stream object");
  return std::shared_ptr<MultipartMessageReader>(
      new MultipartMessageReader(std::move(input), length, std::move(boundary)));
}

std::shared_ptr<MimeMessage> MultipartMessageReader::next_part() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rest of an open part is skipped: its consumer gave it up.
  if (body_ && !ready_) {
    body_->out.clear();
    body_->pos = 0;
    PumpUntil([this] {
      if (body_) {
        body_->out.clear();
        body_->pos = 0;
      }
      return !body_ || ready_;
    });
  }
  if (!ready_) PumpUntil([this] { return static_cast<bool>(ready_); });
  if (error_) std::rethrow_exception(error_);
  if (ready_) ready_->body = std::make_shared<PartBody>(shared_from_this(), std::exchange(readyBody_, nullptr));
  return std::exchange(ready_, nullptr);
}

template <class Done>
void MultipartMessageReader::PumpUntil(Done done) {
  while (!done() && !error_) {
    if (inPos_ < in_.size()) {
      const size_t before = inPos_;
      Scan();
      // A part waiting to be handed out stops the scan.
      if (inPos_ == before && !error_ && phase_ != 3) return;
      continue;
    }
    if (phase_ == 3 || !ScanMore()) return;
  }
}

bool MultipartMessageReader::ScanMore() {
  in_.clear();
  inPos_ = 0;
  if (received_ >= limit_) {
    Finish();
    return false;
  }
  in_.resize(std::min(kInputPiece, limit_ - received_));
  const long n = input_(in_.data(), in_.size());
  if (n <= 0) {
    in_.clear();
    // The body ended (or failed) before its declared length.
    phase_ = 3;
    CloseBody(NotFull());
    return false;
  }
  in_.resize(static_cast<size_t>(n));
  received_ += static_cast<size_t>(n);
  return true;
}

// The declared length is used up: an open part ends normally with the
// bytes held back so far.
void MultipartMessageReader::Finish() {
  if (phase_ == 2) FlushHeld();
  phase_ = 3;
  CloseBody(nullptr);
}

void MultipartMessageReader::CloseBody(const std::exception_ptr& error) {
  if (!body_) return;
  body_->ended = true;
  body_->error = error;
  body_.reset();
}

void MultipartMessageReader::Fail(const std::exception_ptr& error) {
  phase_ = 3;
  error_ = error;
  // The consumer of an open part must not wait for content that never comes.
  CloseBody(error);
  in_.clear();
  inPos_ = 0;
}

void MultipartMessageReader::FlushHeld() {
  if (held_.empty()) return;
  const std::string held = std::move(held_);
  held_.clear();
  Content(held.data(), held.size());
}

void MultipartMessageReader::StartPart() {
  headerState_ = 0;
  headerBytes_ = 0;
  headers_ = HttpHeaders();
  name_.clear();
  value_.clear();
}

void MultipartMessageReader::EndPart() {
  held_.clear();
  CloseBody(nullptr);
  StartPart();
}

// Bytes of the current part: its header block first, then its content.
void MultipartMessageReader::Content(const char* bytes, size_t count) {
  if (phase_ != 2 || error_) return;
  size_t i = 0;
  while (!body_ && i < count) {
    if (++headerBytes_ > kMaxHeaderBlock) return Fail(FormatError());
    const char c = bytes[i];
    switch (headerState_) {
      case 0:
        if (c == '\r') headerState_ = 3;
        else if (c == '\n') return Fail(FormatError());
        else if (c == ':') headerState_ = 1;
        else name_ += c;
        break;
      case 1:
        if (c == '\r') headerState_ = 2;
        else if (c == '\n') return Fail(FormatError());
        else value_ += c;
        break;
      case 2:
        if (name_.empty() || c != '\n') return Fail(FormatError());
        if (const std::string* old = headers_.Find(name_))
          headers_.Set(name_, old->empty() ? value_ : *old + ", " + value_);
        else
          headers_.Set(name_, value_);
        name_.clear();
        value_.clear();
        headerState_ = 0;
        break;
      case 3: {
        if (c != '\n') return Fail(FormatError());
        body_ = std::make_shared<PartBody::State>();
        auto message = std::make_shared<MimeMessage>();
        message->headers = std::move(headers_);
        // The part gets its body when it is handed out: a part held here
        // must not hold the reader.
        ready_ = std::move(message);
        readyBody_ = body_;
        StartPart();
        break;
      }
    }
    ++i;
  }
  if (body_ && i < count) body_->out.append(bytes + i, count - i);
}

void MultipartMessageReader::Scan() {
  const char* const data = in_.data();
  const size_t end = in_.size();
  const char* const b = boundary_.data();
  const size_t blen = boundary_.size();
  size_t i = inPos_;
  while (i < end && !error_ && phase_ != 3) {
    // A part's header block has just ended: hand the part out first.
    if (ready_) break;
    const char c = data[i];
    if (phase_ == 1) {
      switch (step_) {
        case 4:
          if (c == '-') step_ = 5;
          else if (c == '\r') step_ = 0;
          else if (c != ' ' && c != '\t') Fail(FormatError());
          break;
        case 0:
          if (c == '\n') {
            // The delimiter line is complete: the part before it too.
            EndPart();
            phase_ = 2;
            step_ = 1;
          } else if (c != '\r') {
            Fail(FormatError());
          }
          break;
        case 5:
          if (c == '-') {
            EndPart();
            phase_ = 3;
          } else {
            Fail(FormatError());
          }
          break;
      }
      ++i;
      continue;
    }
    switch (step_) {
      case 6: {
        const void* cr = std::memchr(data + i, '\r', end - i);
        const size_t stop = cr ? static_cast<const char*>(cr) - data : end;
        Content(data + i, stop - i);
        i = stop;
        if (cr) {
          held_ = "\r";
          step_ = 0;
          ++i;
        }
        // Content may have completed a header block: look again first.
        continue;
      }
      case 0:
      case 1:
      case 2:
        if (c == '\r') {
          FlushHeld();
          held_ = "\r";
          step_ = 0;
          ++i;
        } else if ((step_ == 0 && c == '\n') || (step_ != 0 && c == '-')) {
          held_ += c;
          if (step_ == 2) matched_ = 0;
          step_ = step_ == 0 ? 1 : step_ + 1;
          ++i;
        } else {
          // Not a delimiter: the held bytes are content; this byte is
          // looked at again as an ordinary one.
          FlushHeld();
          step_ = 6;
        }
        continue;
      case 3:
        if (matched_ < blen && c == b[matched_]) {
          held_ += c;
          ++i;
          if (++matched_ == blen) {
            // A delimiter line begins; the part before it ends with the
            // line (a malformed line fails the part).
            held_.clear();
            phase_ = 1;
            step_ = 4;
          }
        } else {
          FlushHeld();
          step_ = 6;
        }
        continue;
    }
  }
  inPos_ = i;
  if (phase_ == 3 && !error_) {
    in_.clear();
    inPos_ = 0;
    CloseBody(nullptr);
  }
}

}  // namespace utility
