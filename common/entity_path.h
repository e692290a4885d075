// HPI entity paths: free functions over caller-owned SaHpiEntityPathT records.
// Paths are stored leaf first; the first entry of type SAHPI_ENT_ROOT ends a
// path, and a path of 16 elements has no terminator (a full path).
#pragma once

#include <cstddef>
#include <string>

#include "common/SaHpi.h"

// Puts (type, location) in front of the path as its new entry 0. A full path
// loses its root-most element.
void PrependEntityPathElement(SaHpiEntityPathT* path, SaHpiEntityTypeT type, SaHpiEntityLocationT location);

// Makes the path one unspecified entity (type 0, location 0) in front of the
// root, for a caller that then fills in entry 0.
void MakeUnspecifiedEntityPath(SaHpiEntityPathT& path);

// Puts two elements in front: (type1, location1) becomes entry 0 and
// (type2, location2) entry 1.
void PrependEntityPathElements(SaHpiEntityPathT* path, SaHpiEntityTypeT type1, SaHpiEntityLocationT location1,
                               SaHpiEntityTypeT type2, SaHpiEntityLocationT location2);

// Appends the root path behind the relative path. 1 on success; 0 (logged,
// path unchanged) when the merged path would not fit with its terminator.
int MergeEntityPath(SaHpiEntityPathT* path, const SaHpiEntityPathT* root);

// 1 when both paths hold the same entries up to and including the terminator.
int CompareEntityPaths(const SaHpiEntityPathT* a, const SaHpiEntityPathT* b);

// 1 when `ancestor` is the root end of `path`. On entry *depth > 0 asks for
// exactly that many extra elements, <= 0 for any number; on success *depth is
// set to the number of elements in front of the ancestor part.
int IsAncestorEntityPath(const SaHpiEntityPathT* path, const SaHpiEntityPathT* ancestor, int* depth);

// Drops the `count` root-most elements. 1 when elements were dropped or count
// is 0; 0 (path unchanged) for a full path or count >= number of elements.
int TruncateEntityPath(SaHpiEntityPathT* path, int count);

// Entries up to and including the terminator (1 to 16), 16 for a full path.
int GetEntityPathSize(const SaHpiEntityPathT* path);

// Leaf-first text "{0x17,1}{0x1f,3}" into buffer (zero-filled first; only
// whole elements are written). Returns buffer.
char* FormatEntityPath(char* buffer, size_t size, const SaHpiEntityPathT* path);

// Root-first text "{0x1f,3}{0x17,1}", without length limit.
std::string FormatEntityPathRootFirst(const SaHpiEntityPathT* path);

// 1 when type and location are both equal.
int IsSameEntity(SaHpiEntityT a, SaHpiEntityT b);
