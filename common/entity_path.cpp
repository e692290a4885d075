// HPI entity path operations and text forms.
#include "common/entity_path.h"

#include <cstdio>
#include <cstring>

#include "common/eal_log.h"

namespace {

constexpr int kMax = SAHPI_MAX_ENTITY_PATH;

// Index of the terminator, kMax for a full path (no terminator).
int TerminatorIndex(const SaHpiEntityPathT* path) {
  for (int i = 0; i < kMax; ++i) {
    if (path->Entry[i].EntityType == SAHPI_ENT_ROOT) return i;
  }
  return kMax;
}

// Moves entries 0..last up by `shift` places (entries beyond 15 fall off).
void ShiftUp(SaHpiEntityPathT* path, int shift) {
  int last = TerminatorIndex(path);
  // The terminator moves along while there is room. With shift 1, a path of 15 elements has last
  // 15, cut to 14: its terminator falls off and the result is a full path.
  if (last > kMax - 1 - shift) last = kMax - 1 - shift;
  std::memmove(&path->Entry[shift], &path->Entry[0], static_cast<size_t>(last + 1) * sizeof(SaHpiEntityT));
}

std::string ElementText(const SaHpiEntityT& e) {
  char scratch[128];
  int len = std::snprintf(scratch, sizeof scratch, "{0x%x,%u}", static_cast<unsigned>(e.EntityType),
                          static_cast<unsigned>(e.EntityLocation));
  if (len < 0) return std::string();
  return std::string(scratch, static_cast<size_t>(len) < sizeof scratch ? static_cast<size_t>(len) : sizeof scratch - 1);
}

}  // namespace

void PrependEntityPathElement(SaHpiEntityPathT* path, SaHpiEntityTypeT type, SaHpiEntityLocationT location) {
  if (path == nullptr) return;
  ShiftUp(path, 1);
  path->Entry[0].EntityType = type;
  path->Entry[0].EntityLocation = location;
}

void MakeUnspecifiedEntityPath(SaHpiEntityPathT& path) {
  path = SaHpiEntityPathT{};
  path.Entry[0].EntityType = SAHPI_ENT_UNSPECIFIED;
  // Zeroed entries have type 0, not the root type, so the terminator has to be written out.
  path.Entry[1].EntityType = SAHPI_ENT_ROOT;
}

void PrependEntityPathElements(SaHpiEntityPathT* path, SaHpiEntityTypeT type1, SaHpiEntityLocationT location1,
                               SaHpiEntityTypeT type2, SaHpiEntityLocationT location2) {
  if (path == nullptr) return;
  ShiftUp(path, 2);
  path->Entry[0].EntityType = type1;
  path->Entry[0].EntityLocation = location1;
  path->Entry[1].EntityType = type2;
  path->Entry[1].EntityLocation = location2;
}

// The copy starts on path's own terminator: root's first entry takes its place, and root's
// terminator ends the merged path.
int MergeEntityPath(SaHpiEntityPathT* path, const SaHpiEntityPathT* root) {
  if (path == nullptr || root == nullptr) return 0;
  int n = TerminatorIndex(path);
  int m = TerminatorIndex(root);
  // Both element counts plus one terminator must fit: 10 and 5 elements need 16 entries and pass,
  // 10 and 6 need 17 and fail.
  if (n >= kMax || m >= kMax || n + m + 1 > kMax) {
    eal_log(EAL_ZONE_ERROR, "MergeEntityPath: failed to merge, result too long, sizes are %d and %d\n", n + 2, m + 1);
    return 0;
  }
  // memmove: path and root may be the same record.
  std::memmove(&path->Entry[n], &root->Entry[0], static_cast<size_t>(m + 1) * sizeof(SaHpiEntityT));
  return 1;
}

// The sizes count the terminator, so the loop compares its location too: equal elements under
// differently numbered roots do not match. A null gives 0, even when both are null.
int CompareEntityPaths(const SaHpiEntityPathT* a, const SaHpiEntityPathT* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int ca = GetEntityPathSize(a);
  if (ca != GetEntityPathSize(b)) return 0;
  for (int i = 0; i < ca; ++i) {
    if (!IsSameEntity(a->Entry[i], b->Entry[i])) return 0;
  }
  return 1;
}

// Lines the two paths up at their root ends. With 3 elements in path, 2 in ancestor and *depth 0,
// entries 1 and 2 of path are held against entries 0 and 1 of ancestor, and *depth becomes 1.
// Equal paths succeed with *depth 0; on failure *depth keeps its value.
int IsAncestorEntityPath(const SaHpiEntityPathT* path, const SaHpiEntityPathT* ancestor, int* depth) {
  if (path == nullptr || ancestor == nullptr || depth == nullptr) return 0;
  int n = TerminatorIndex(path);
  int m = TerminatorIndex(ancestor);
  if (*depth > 0) {
    if (*depth > n || n - *depth != m) return 0;
  } else if (n < m) {
    return 0;
  }
  for (int i = 0; i < m; ++i) {
    if (!IsSameEntity(path->Entry[n - m + i], ancestor->Entry[i])) return 0;
  }
  // The terminators are compared too; a full path has none, and then its
  // root-end elements alone decide.
  if (n < kMax && m < kMax && !IsSameEntity(path->Entry[n], ancestor->Entry[m])) return 0;
  *depth = n - m;
  return 1;
}

int TruncateEntityPath(SaHpiEntityPathT* path, int count) {
  if (path == nullptr || count < 0) return 0;
  int n = TerminatorIndex(path);
  if (n >= kMax) return 0;
  if (count >= n) return 0;
  // Moves the terminator toward the leaf: with 4 elements and count 1, entry 4 is copied over
  // entry 3, the root-most element. Entries behind the new terminator keep their old content but
  // no longer belong to the path.
  path->Entry[n - count] = path->Entry[n];
  return 1;
}

int GetEntityPathSize(const SaHpiEntityPathT* path) {
  if (path == nullptr) return 0;
  int n = TerminatorIndex(path);
  return n < kMax ? n + 1 : kMax;
}

char* FormatEntityPath(char* buffer, size_t size, const SaHpiEntityPathT* path) {
  if (buffer == nullptr || size == 0) return buffer;
  std::memset(buffer, 0, size);
  if (path == nullptr) return buffer;
  size_t used = 0;
  for (int i = 0; i < kMax && path->Entry[i].EntityType != SAHPI_ENT_ROOT; ++i) {
    std::string element = ElementText(path->Entry[i]);
    // The extra 1 keeps a zero byte at the end. Two elements of 8 characters need 17 bytes, so a
    // buffer of 16 gets the first alone. Stopping here, not skipping, keeps the text free of gaps.
    if (used + element.size() + 1 > size) break;
    std::memcpy(buffer + used, element.data(), element.size());
    used += element.size();
  }
  return buffer;
}

std::string FormatEntityPathRootFirst(const SaHpiEntityPathT* path) {
  std::string text;
  if (path == nullptr) return text;
  // An empty path starts at -1 and so gives an empty text.
  for (int i = TerminatorIndex(path) - 1; i >= 0; --i) text += ElementText(path->Entry[i]);
  return text;
}

int IsSameEntity(SaHpiEntityT a, SaHpiEntityT b) {
  return a.EntityType == b.EntityType && a.EntityLocation == b.EntityLocation ? 1 : 0;
}
