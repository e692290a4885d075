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
  if (std::all_of(header, header + kBlock, [](unsigned char c) { return c == 0; })) return HeaderRead::kEnd;
  unsigned long long sum = 0;
  if (!ParseOctal(header + 148, 8, &sum) || sum != HeaderChecksum(header) || !ParseOctal(header + 124, 12, size)) {
    *error = "damaged archive header";
    return HeaderRead::kError;
  }
  *name = std::string(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), kNameField));
  // Only the POSIX format has a prefix field there; GNU tar's own format
  // ("ustar  ") keeps other data at that place.
  if (std::memcmp(header + 257, "ustar", 6) == 0 && header[345] != 0) {
    std::string prefix(reinterpret_cast<const char*>(header + 345),
                       strnlen(reinterpret_cast<const char*>(header + 345), 155));
    *name = prefix + "/" + *name;
  }
  return HeaderRead::kEntry;
}

constexpr unsigned long long kMaxPaxHeader = 65536;

// The "path" record of a pax header's records ("LENGTH path=VALUE\n", the
// length counting the whole record); `path` stays as it is without one.
// False for records that do not follow that form.
bool PaxPath(const std::string& records, std::string* path) {
  size_t at = 0;
  while (at < records.size()) {
    size_t length = 0, digits = at;
    while (digits < records.size() && records[digits] >= '0' && records[digits] <= '9' && length < records.size())
      length = length * 10 + static_cast<size_t>(records[digits++] - '0');
    if (digits == at || digits >= records.size() || records[digits] != ' ' || length > records.size() - at ||
        length < digits - at + 2 || records[at + length - 1] != '\n')
      return false;
    const std::string record = records.substr(digits + 1, at + length - 1 - (digits + 1));
    const size_t equals = record.find('=');
    if (equals == std::string::npos) return false;
    if (record.compare(0, equals, "path") == 0 && equals == 4) *path = record.substr(equals + 1);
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
  GzStream in(in_fd, "rb");
  if (in.get() == nullptr) {
    *error = "cannot start the compressed stream";
    return false;
  }
  unsigned char header[kBlock];
  std::vector<char> buf(kCopyBuffer);
  TarEntry entry;
  std::string paxPath;  // the path a pax header gave the next entry
  unsigned long long size = 0;
  for (;;) {
    const HeaderRead read = ReadEntryHeader(in.get(), header, &entry.name, &size, error);
    if (read == HeaderRead::kError) return false;
    if (read == HeaderRead::kEnd) break;
    entry.type = static_cast<char>(header[156]);
    const unsigned long long padded = (size + kBlock - 1) / kBlock * kBlock;
    if (entry.type == 'x' || entry.type == 'g') {
      // A pax header (as GNU tar's POSIX format writes one before each
      // entry) describes the next entry, or the whole archive.
      if (padded > kMaxPaxHeader) {
        *error = "pax header too long";
        return false;
      }
      std::string records(static_cast<size_t>(padded), '\0');
      if (!GzReadAll(in.get(), records.data(), records.size())) {
        *error = "truncated archive";
        return false;
      }
      records.resize(static_cast<size_t>(size));
      if (entry.type == 'x' && !PaxPath(records, &paxPath)) {
        *error = "damaged pax header";
        return false;
      }
      continue;
    }
    if (!paxPath.empty()) entry.name = std::move(paxPath);
    paxPath.clear();
    if (!visit(entry)) return true;
    for (unsigned long long left = padded; left > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<unsigned long long>(left, buf.size()));
      if (!GzReadAll(in.get(), buf.data(), chunk)) {
        *error = "truncated archive";
        return false;
      }
      left -= chunk;
    }
  }
  return StreamIntact(in.get(), error);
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
