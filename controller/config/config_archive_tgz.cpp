#include "controller/config/config_archive_tgz.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/eal_log.h"

namespace amb {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameField = 100;
constexpr size_t kCopyBuffer = 16384;

// A gzFile on a duplicate of the caller's descriptor; closed on destruction.
class GzStream {
 public:
  GzStream(int fd, const char* mode) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    gz_ = gzdopen(copy, mode);
    if (gz_ == nullptr) ::close(copy);
  }
  ~GzStream() {
    if (gz_ != nullptr) gzclose(gz_);
  }
  GzStream(const GzStream&) = delete;
  GzStream& operator=(const GzStream&) = delete;

  gzFile get() const { return gz_; }
  // Flushes and closes; true when everything reached the file.
  bool Close() {
    if (gz_ == nullptr) return false;
    const int rc = gzclose(gz_);
    gz_ = nullptr;
    return rc == Z_OK;
  }

 private:
  gzFile gz_ = nullptr;
};

bool GzWriteAll(gzFile gz, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(count, kCopyBuffer));
    if (gzwrite(gz, p, chunk) != static_cast<int>(chunk)) return false;
    p += chunk;
    count -= chunk;
  }
  return true;
}

// Reads exactly `count` bytes; false on a short read or an error.
bool GzReadAll(gzFile gz, void* data, size_t count) {
  char* p = static_cast<char*>(data);
  while (count > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(count, kCopyBuffer));
    const int n = gzread(gz, p, chunk);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void PutOctal(char* field, size_t width, unsigned long long value) {
  // width - 1 digits and a terminating NUL, as GNU tar writes them.
  const unsigned long long limit = 1ULL << (3 * (width - 1));
  if (value >= limit) value = 0;
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

unsigned HeaderChecksum(const unsigned char* header) {
  unsigned sum = 0;
  for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum;
}

bool IsZeroBlock(const unsigned char* block) {
  return std::all_of(block, block + kBlock, [](unsigned char c) { return c == 0; });
}

void BuildHeader(unsigned char* header, const std::string& name, const struct stat& st) {
  std::memset(header, 0, kBlock);
  char* h = reinterpret_cast<char*>(header);
  std::memcpy(h, name.data(), name.size());  // at most 100 bytes, NUL-padded
  PutOctal(h + 100, 8, st.st_mode & 07777);
  PutOctal(h + 108, 8, st.st_uid);
  PutOctal(h + 116, 8, st.st_gid);
  PutOctal(h + 124, 12, static_cast<unsigned long long>(st.st_size));
  PutOctal(h + 136, 12, st.st_mtime > 0 ? static_cast<unsigned long long>(st.st_mtime) : 0);
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::snprintf(h + 148, 8, "%06o", HeaderChecksum(header));
  h[155] = ' ';
}

// Parses an octal header field; false when it holds anything else.
bool ParseOctal(const unsigned char* field, size_t width, unsigned long long* value) {
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  unsigned long long v = 0;
  bool digits = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    v = v * 8 + static_cast<unsigned>(field[i] - '0');
    digits = true;
  }
  for (; i < width; ++i)
    if (field[i] != ' ' && field[i] != '\0') return false;
  *value = v;
  return digits;
}

bool EndsWithCfg(const std::string& name) {
  return name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".cfg") == 0;
}

// Appends one file of the directory as a tar entry, copied through `buf`; a
// name that is not a regular file is left out without failing the archive.
bool AppendFile(gzFile gz, int dirfd, const std::string& name, std::vector<char>& buf, std::string* error) {
  int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOENT) return true;
    *error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  unsigned char header[kBlock];
  BuildHeader(header, name, st);
  bool ok = GzWriteAll(gz, header, kBlock);
  unsigned long long left = static_cast<unsigned long long>(st.st_size);
  while (ok && left > 0) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(left, buf.size()));
    ssize_t n = ::read(fd, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + name + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) {
      // The file shrank: keep the entry's declared length.
      std::fill(buf.begin(), buf.begin() + static_cast<long>(want), 0);
      n = static_cast<ssize_t>(want);
    }
    ok = GzWriteAll(gz, buf.data(), static_cast<size_t>(n));
    left -= static_cast<unsigned long long>(n);
  }
  ::close(fd);
  const size_t tail = static_cast<size_t>(st.st_size % kBlock);
  if (ok && tail != 0) {
    static const char zeros[kBlock] = {};
    ok = GzWriteAll(gz, zeros, kBlock - tail);
  }
  if (!ok) *error = "write failed";
  return ok;
}

}  // namespace

bool WriteConfigTarGz(const std::string& directory, int out_fd, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  int dirfd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    *error = "cannot open directory " + directory + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  {
    int listfd = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listfd >= 0 ? fdopendir(listfd) : nullptr;
    if (dir == nullptr) {
      if (listfd >= 0) ::close(listfd);
      ::close(dirfd);
      *error = "cannot list directory " + directory;
      return false;
    }
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (!EndsWithCfg(name)) continue;
      if (name.size() > kNameField) {
        eal_log(EAL_ZONE_WARNING, "WriteConfigTarGz: file name too long for the archive, left out: %s\n", name.c_str());
        continue;
      }
      names.push_back(std::move(name));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());

  GzStream gz(out_fd, "wb9");
  if (gz.get() == nullptr) {
    ::close(dirfd);
    *error = "cannot start the compressed stream";
    return false;
  }
  bool ok = true;
  std::vector<char> buf(kCopyBuffer);
  for (const std::string& name : names) {
    if (!AppendFile(gz.get(), dirfd, name, buf, error)) {
      ok = false;
      break;
    }
  }
  ::close(dirfd);
  static const char end[2 * kBlock] = {};
  if (ok && !GzWriteAll(gz.get(), end, sizeof end)) {
    *error = "write failed";
    ok = false;
  }
  if (!gz.Close() && ok) {
    *error = "write failed";
    ok = false;
  }
  return ok;
}

namespace {

enum class HeaderRead { kEntry, kEnd, kError };

// The name of a header block: its name field, after a POSIX prefix.
void ParseHeaderName(const unsigned char* header, std::string* name) {
  *name = std::string(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), kNameField));
  // Only the POSIX format has a prefix field there; GNU tar's own format
  // ("ustar  ") keeps other data at that place.
  if (std::memcmp(header + 257, "ustar", 6) == 0 && header[345] != 0) {
    std::string prefix(reinterpret_cast<const char*>(header + 345),
                       strnlen(reinterpret_cast<const char*>(header + 345), 155));
    *name = prefix + "/" + *name;
  }
}

// Reads the next entry's header block: its name (with a POSIX prefix) and
// data size; kEnd at the end blocks or the end of the file.
HeaderRead ReadEntryHeader(gzFile gz, unsigned char* header, std::string* name, unsigned long long* size,
                           std::string* error) {
  const int n = gzread(gz, header, kBlock);
  if (n == 0) return HeaderRead::kEnd;  // end of the file without end blocks: accept
  if (n != static_cast<int>(kBlock)) {
    *error = "truncated archive";
    return HeaderRead::kError;
  }
  if (IsZeroBlock(header)) return HeaderRead::kEnd;
  unsigned long long sum = 0;
  if (!ParseOctal(header + 148, 8, &sum) || sum != HeaderChecksum(header) || !ParseOctal(header + 124, 12, size)) {
    *error = "damaged archive header";
    return HeaderRead::kError;
  }
  ParseHeaderName(header, name);
  return HeaderRead::kEntry;
}

constexpr unsigned long long kMaxPaxHeader = 65536;
// A GNU long name longer than any path: a section's name never needs one.
constexpr unsigned long long kMaxLongName = 4096;
// Every decompressed byte of an archive the checker reads: the bounded
// entries, their headers and the end blocks fit well within.
constexpr unsigned long long kMaxArchiveStream = 16ULL << 20;

// The magic numbers by which GNU tar picks a decompressor for an archive
// whose first block is no tar header (gzip's is handled apart).
struct Magic {
  const char* bytes;
  size_t length;
};
constexpr Magic kOtherCompressions[] = {
    {"\037\235", 2}, {"BZh", 3}, {"LZIP", 4}, {"\377LZMA", 6}, {"\135\000\000", 3},
    {"\211LZO", 4},  {"\375" "7zXZ", 6}, {"\050\265\057\375", 4},
};

// Whether GNU tar would take `block` for a tar header: its checksum field
// (octal after white space) matches the bytes' sum, counted unsigned or
// signed. Errs on the side of a header (the field's end is not checked).
bool TarTakesForHeader(const unsigned char* block) {
  long unsignedSum = 0, signedSum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    const bool field = i >= 148 && i < 156;
    unsignedSum += field ? ' ' : block[i];
    signedSum += field ? ' ' : static_cast<signed char>(block[i]);
  }
  size_t i = 148;
  while (i < 156 && (block[i] == ' ' || (block[i] >= '\t' && block[i] <= '\r'))) ++i;
  if (i == 156 || block[i] < '0' || block[i] > '7') return false;
  long value = 0;
  for (; i < 156 && block[i] >= '0' && block[i] <= '7'; ++i) value = value * 8 + (block[i] - '0');
  return value == unsignedSum || value == signedSum;
}

// The decompressed bytes of an archive, read as GNU tar reads the file: a
// gzip stream when it begins with gzip's magic number and its first block
// is no tar header, else the file's bytes themselves. A file that tar would
// hand to another decompressor, or that tar and zlib would read apart, is
// refused. At most kMaxArchiveStream bytes are read.
class ArchiveInput {
 public:
  bool Open(int fd, std::string* error) {
    unsigned char first[kBlock] = {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    ssize_t n = -1;
    if (at >= 0) {
      do {
        n = pread(fd, first, sizeof first, at);
      } while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
      *error = "cannot read the archive";
      return false;
    }
    const bool gzip = n >= 2 && first[0] == 0x1f && first[1] == 0x8b;
    if (gzip && TarTakesForHeader(first)) {
      *error = "a compressed stream that is also a tar header";
      return false;
    }
    for (const Magic& magic : kOtherCompressions) {
      if (static_cast<size_t>(n) >= magic.length && std::memcmp(first, magic.bytes, magic.length) == 0) {
        *error = "not a gzip-compressed or plain archive";
        return false;
      }
    }
    stream_ = std::make_unique<GzStream>(fd, "rb");
    if (stream_->get() == nullptr) {
      *error = "cannot start the compressed stream";
      return false;
    }
    return true;
  }

  // Exactly `count` bytes; false at the end, on a damaged stream or past
  // the bound.
  bool Read(void* data, size_t count, std::string* error) {
    if (count > kMaxArchiveStream - consumed_) {
      *error = "archive too large";
      return false;
    }
    consumed_ += count;
    if (GzReadAll(stream_->get(), data, count)) return true;
    *error = StreamDamaged() ? "damaged compressed stream" : "truncated archive";
    return false;
  }

  // The rest after the end blocks: only zeros, within the bound, and a
  // compressed stream that ends cleanly (its trailer read and checked).
  bool ZerosToEnd(std::string* error) {
    char buf[kCopyBuffer];
    for (;;) {
      const int n = gzread(stream_->get(), buf, sizeof buf);
      if (n <= 0) break;
      consumed_ += static_cast<unsigned long long>(n);
      if (consumed_ > kMaxArchiveStream) {
        *error = "archive too large";
        return false;
      }
      if (std::any_of(buf, buf + n, [](char c) { return c != 0; })) {
        *error = "data after the end of the archive";
        return false;
      }
    }
    if (StreamDamaged()) {
      *error = "damaged compressed stream";
      return false;
    }
    return true;
  }

 private:
  // True unless the stream is intact so far; a stream cut short (zlib's
  // Z_BUF_ERROR) is damaged too.
  bool StreamDamaged() const {
    int zerr = Z_OK;
    gzerror(stream_->get(), &zerr);
    return zerr != Z_OK;
  }

  std::unique_ptr<GzStream> stream_;
  unsigned long long consumed_ = 0;
};

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A time stamp of a pax record: seconds, a fraction, maybe negative.
bool PaxTime(const std::string& text) {
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t dot = text.find('.', start);
  return AllDigits(text.substr(start, dot - start)) && (dot == std::string::npos || AllDigits(text.substr(dot + 1)));
}

// What the records of a pax header ('x', or 'g' for the whole archive) say
// about where and how much tar extracts.
struct PaxRecords {
  std::optional<std::string> path;
  std::optional<unsigned long long> size;
};

// Reads the records ("LENGTH KEYWORD=VALUE\n", the length counting the whole
// record, filling the header's data) into `out`: "path" and "size" as tar
// applies them, and the records that change neither where nor what a
// restore writes (times, the owner, which a restore never takes from the
// archive, a comment). False with `error` set for anything else: a record
// tar would read another way or not at all, any other keyword (links,
// sparse files, extended attributes, ...), a repeated "path" or "size", and
// either of them in a global header, which would rename or resize every
// entry after it.
bool ParsePax(const std::string& records, bool global, PaxRecords* out, std::string* error) {
  size_t at = 0;
  while (at < records.size()) {
    size_t digits = at;
    while (digits < records.size() && records[digits] >= '0' && records[digits] <= '9' && digits - at < 10) ++digits;
    const size_t length = digits == at ? 0 : std::stoul(records.substr(at, digits - at));
    if (digits == at || digits >= records.size() || records[digits] != ' ' || length > records.size() - at ||
        length < digits - at + 2 || records[at + length - 1] != '\n') {
      *error = "damaged pax header";
      return false;
    }
    const std::string record = records.substr(digits + 1, at + length - 1 - (digits + 1));
    const size_t equals = record.find('=');
    if (equals == std::string::npos || equals == 0 || record.find('\0') != std::string::npos) {
      *error = "damaged pax header";
      return false;
    }
    const std::string keyword = record.substr(0, equals);
    const std::string value = record.substr(equals + 1);
    bool ok = true;
    if (keyword == "path") {
      ok = !global && !out->path && !value.empty();
      out->path = value;
    } else if (keyword == "size") {
      ok = !global && !out->size && AllDigits(value) && value.size() <= 18;
      if (ok) out->size = std::stoull(value);
    } else if (keyword == "mtime" || keyword == "atime" || keyword == "ctime") {
      ok = PaxTime(value);
    } else if (keyword == "uid" || keyword == "gid") {
      ok = AllDigits(value);
    } else if (keyword != "uname" && keyword != "gname" && keyword != "comment") {
      ok = false;
    }
    if (!ok) {
      *error = "pax record not read: " + keyword;
      return false;
    }
    at += length;
  }
  return true;
}

// False with `error` set when the compressed stream ended damaged.
bool StreamIntact(gzFile gz, std::string* error) {
  int zerr = Z_OK;
  gzerror(gz, &zerr);
  if (zerr != Z_OK && zerr != Z_BUF_ERROR) {
    *error = "damaged compressed stream";
    return false;
  }
  return true;
}

}  // namespace

bool ForEachTarEntry(int in_fd, const std::function<bool(const TarEntry&)>& visit, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  ArchiveInput in;
  if (!in.Open(in_fd, error)) return false;
  unsigned char header[kBlock];
  std::vector<char> buf(kCopyBuffer);
  // What the headers before an entry say of it: a pax header's records, or
  // a GNU long name; at most one of them.
  std::optional<PaxRecords> pax;
  std::optional<std::string> longName;
  unsigned long long total = 0;
  for (unsigned headers = 0;; ++headers) {
    if (!in.Read(header, kBlock, error)) return false;
    if (IsZeroBlock(header)) {
      // The end: a second zero block, then nothing but zeros.
      if (pax || longName) {
        *error = "truncated archive";
        return false;
      }
      if (!in.Read(header, kBlock, error)) return false;
      if (!IsZeroBlock(header)) {
        *error = "data after the end of the archive";
        return false;
      }
      return in.ZerosToEnd(error);
    }
    if (headers >= kMaxTarHeaders) {
      *error = "too many entries";
      return false;
    }
    unsigned long long sum = 0, size = 0;
    if (!ParseOctal(header + 148, 8, &sum) || sum != HeaderChecksum(header) || !ParseOctal(header + 124, 12, &size)) {
      *error = "damaged archive header";
      return false;
    }
    const char type = static_cast<char>(header[156]);
    const unsigned long long padded = (size + kBlock - 1) / kBlock * kBlock;
    if (type == 'x' || type == 'g' || type == 'L') {
      if (pax || longName) {
        *error = "two extended headers for one entry";
        return false;
      }
      if (size > (type == 'L' ? kMaxLongName : kMaxPaxHeader)) {
        *error = "extended header too long";
        return false;
      }
      std::string data(static_cast<size_t>(padded), '\0');
      if (!in.Read(data.data(), data.size(), error)) return false;
      data.resize(static_cast<size_t>(size));
      if (type == 'L') {
        // tar takes the name up to its first NUL.
        longName = data.substr(0, data.find('\0'));
        continue;
      }
      PaxRecords records;
      if (!ParsePax(data, type == 'g', &records, error)) return false;
      if (type == 'x') pax = std::move(records);
      continue;
    }
    if (type != '0' && type != '\0') {
      // Links (of every kind, 'K' the GNU long link name), directories,
      // devices, FIFOs, sparse, contiguous and multi-volume files, and
      // the types tar would extract as files with a warning.
      *error = std::string("entry type not read: ") + (type >= ' ' && type <= '~' ? type : '?');
      return false;
    }
    if (header[157] != 0) {
      *error = "a link name on a file";
      return false;
    }
    TarEntry entry;
    ParseHeaderName(header, &entry.name);
    if (longName) entry.name = std::move(*longName);
    if (pax && pax->path) entry.name = std::move(*pax->path);
    entry.size = pax && pax->size ? *pax->size : size;
    pax.reset();
    longName.reset();
    if (entry.size > kMaxTarEntryBytes || entry.size > kMaxTarDataBytes - total) {
      *error = "entry too large";
      return false;
    }
    total += entry.size;
    if (!visit(entry)) return true;
    for (unsigned long long left = (entry.size + kBlock - 1) / kBlock * kBlock; left > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<unsigned long long>(left, buf.size()));
      if (!in.Read(buf.data(), chunk, error)) return false;
      left -= chunk;
    }
  }
}

namespace {

// The filter of FilterTarGz and SelectTarGz. With `rank`, the kept entries
// are held in memory and written in ascending rank (ties in input order);
// without, they are copied through as they come.
bool FilterEntries(int in_fd, int out_fd, const std::function<bool(const std::string&)>& keep,
                   const std::function<size_t(const std::string&)>& rank, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  GzStream in(in_fd, "rb");
  GzStream out(out_fd, "wb9");
  if (in.get() == nullptr || out.get() == nullptr) {
    *error = "cannot start the compressed streams";
    return false;
  }
  unsigned char header[kBlock];
  std::vector<char> buf(kCopyBuffer);
  std::vector<std::pair<size_t, std::string>> entries;  // with `rank`: rank, header and data
  std::string name;
  unsigned long long size = 0;
  for (;;) {
    const HeaderRead read = ReadEntryHeader(in.get(), header, &name, &size, error);
    if (read == HeaderRead::kError) return false;
    if (read == HeaderRead::kEnd) break;
    const bool wanted = keep(name);
    std::string* held = nullptr;
    if (wanted && rank) {
      entries.push_back({rank(name), std::string(reinterpret_cast<const char*>(header), kBlock)});
      held = &entries.back().second;
    } else if (wanted && !GzWriteAll(out.get(), header, kBlock)) {
      *error = "write failed";
      return false;
    }
    unsigned long long left = (size + kBlock - 1) / kBlock * kBlock;
    while (left > 0) {
      const size_t chunk = static_cast<size_t>(std::min<unsigned long long>(left, buf.size()));
      if (!GzReadAll(in.get(), buf.data(), chunk)) {
        *error = "truncated archive";
        return false;
      }
      if (held != nullptr) {
        held->append(buf.data(), chunk);
      } else if (wanted && !GzWriteAll(out.get(), buf.data(), chunk)) {
        *error = "write failed";
        return false;
      }
      left -= chunk;
    }
  }
  if (!StreamIntact(in.get(), error)) return false;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : entries) {
    if (!GzWriteAll(out.get(), entry.second.data(), entry.second.size())) {
      *error = "write failed";
      return false;
    }
  }
  static const char end[2 * kBlock] = {};
  if (!GzWriteAll(out.get(), end, sizeof end) || !out.Close()) {
    *error = "write failed";
    return false;
  }
  return true;
}

}  // namespace

bool FilterTarGz(int in_fd, int out_fd, const std::function<bool(const std::string&)>& keep,
                 std::string* error) {
  return FilterEntries(in_fd, out_fd, keep, nullptr, error);
}

bool SelectTarGz(int in_fd, int out_fd, const std::vector<std::string>& names, std::string* error) {
  auto position = [&names](const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  return FilterEntries(
      in_fd, out_fd, [&](const std::string& name) { return position(name) < names.size(); }, position, error);
}

}  // namespace amb
