/*
 * Matches Lua patterns by recursive backtracking and puts the results on the Lua stack for find,
 * match, gmatch and gsub. Each entry function prepares a MatchState with the bounds of subject and
 * pattern, then calls Match from successive start positions, with Restart before each attempt.
 * Match walks the pattern and calls itself through the helpers wherever a later failure may need
 * another choice; it returns the end of the match or null. Captures live in the shared MatchState,
 * so a helper that changes them undoes the change when the rest fails. Errors leave through
 * luaL_error, which does not return.
 */
#include "controller/events/lua_patterns.h"

#include <string.h>

#include <cctype>
#include <cstddef>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr char kEsc = '%';
// Characters that send find to the matcher. A lone ")" or "]" is not among them, so find("a)",
// ")") is a plain search and gives 2, 2.
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;  // LUA_MAXCAPTURES
constexpr int kMaxCalls = 200;    // nesting of the matcher's recursion
// These two negative values stand in a capture's len in place of a length: one for a capture still
// open, the other for "()", which yields a position.
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
// Steps between two looks at the clock.
constexpr unsigned kStepsPerCheck = 4096;

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The pointers refer into Lua's own strings, which must stay reachable while the state is used.
// `level` counts the captures begun so far, and `matchDepth` counts down the recursion still
// allowed.
struct MatchState {
  const char* srcInit;
  const char* srcEnd;
  const char* patEnd;
  lua_State* L;
  int matchDepth;
  int level;
  unsigned steps;
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[kMaxCaptures];

  // Every unit of the matcher's work passes here.
  void Step() {
    // The counter is not reset by Restart, so many short attempts add up to a check just as one
    // long attempt does. The check may raise an error and not come back.
    if (++steps % kStepsPerCheck == 0) luai_check_deadline(L);
  }
};

void Prepare(MatchState& ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp) {
  ms.L = L;
  ms.matchDepth = kMaxCalls;
  ms.srcInit = s;
  ms.srcEnd = s + ls;
  ms.patEnd = p + lp;
  ms.steps = 0;
}

// Only the captures are dropped between attempts; matchDepth is already back at its start value
// because Match gives its unit back on return.
void Restart(MatchState& ms) { ms.level = 0; }

const char* Match(MatchState& ms, const char* s, const char* p);

int CheckCapture(MatchState& ms, int l) {
  // `l` arrives as the digit's character code: "1" becomes index 0, while "0" becomes -1 and is
  // refused. A capture still open, as in "(a%1)", is refused too because it has no length yet.
  l -= '1';
  if (l < 0 || l >= ms.level || ms.capture[l].len == kCapUnfinished)
    return luaL_error(ms.L, "invalid capture index %%%d", l + 1);
  return l;
}

int CaptureToClose(MatchState& ms) {
  // Searching from the top closes the innermost open capture: in "((a)b)" the first ")" ends
  // capture 2 and the second ends capture 1.
  for (int level = ms.level - 1; level >= 0; level--) {
    if (ms.capture[level].len == kCapUnfinished) return level;
  }
  return luaL_error(ms.L, "invalid pattern capture");
}

// Returns the position just after one single-character item, where a repetition suffix may stand:
// for "%d+" that is the "+".
const char* ClassEnd(MatchState& ms, const char* p) {
  switch (*p++) {
    case kEsc:
      if (p == ms.patEnd) luaL_error(ms.L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      // The body runs before the first test for "]", so a "]" directly after "[" or "[^" is a
      // member of the set: "[]]" matches a closing bracket.
      do {  // look for a ']'
        if (p == ms.patEnd) luaL_error(ms.L, "malformed pattern (missing ']')");
        if (*(p++) == kEsc && p < ms.patEnd) p++;  // skip escapes (e.g. '%]')
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

// An upper-case class letter negates the result, so "%D" is everything but a digit. A character
// that names no class returns early as a literal, which is how "%." matches a dot. `c` must be in
// the unsigned char range for the ctype calls.
bool MatchClass(int c, int cl) {
  bool res;
  switch (tolower(cl)) {
    case 'a': res = isalpha(c); break;
    case 'c': res = iscntrl(c); break;
    case 'd': res = isdigit(c); break;
    case 'g': res = isgraph(c); break;
    case 'l': res = islower(c); break;
    case 'p': res = ispunct(c); break;
    case 's': res = isspace(c); break;
    case 'u': res = isupper(c); break;
    case 'w': res = isalnum(c); break;
    case 'x': res = isxdigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
  }
  return isupper(cl) ? !res : res;
}

// `p` at the '[' of a set, `ec` at its ']'.
bool MatchBracketClass(int c, const char* p, const char* ec) {
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEsc) {
      p++;
      if (MatchClass(c, Byte(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      // A range: in "[a-z]", `p` moves from "a" to "z" and the low end is read back at p - 2. In
      // "[a-]" nothing follows the "-" before the "]", so both characters count as literals.
      p += 2;
      if (Byte(*(p - 2)) <= c && c <= Byte(*p)) return sig;
    } else if (Byte(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

bool SingleMatch(MatchState& ms, const char* s, const char* p, const char* ep) {
  // At the end of the subject no item matches, not even "." or a negated set.
  if (s >= ms.srcEnd) return false;
  const int c = Byte(*s);
  switch (*p) {
    case '.': return true;
    case kEsc: return MatchClass(c, Byte(*(p + 1)));
    case '[': return MatchBracketClass(c, p, ep - 1);
    default: return Byte(*p) == c;
  }
}

// `p` points at the two delimiters after "%b". For "(a(b)c)d" with "%b()" the count goes 1, 2, 1,
// 0 and the result points at "d". The closing delimiter is tested first, so with two equal
// delimiters the second one ends the match.
const char* MatchBalance(MatchState& ms, const char* s, const char* p) {
  if (p >= ms.patEnd - 1) luaL_error(ms.L, "malformed pattern (missing arguments to '%%b')");
  if (*s != *p) return nullptr;
  const char b = *p;
  const char e = *(p + 1);
  int open = 1;
  while (++s < ms.srcEnd) {
    ms.Step();
    if (*s == e) {
      if (--open == 0) return s + 1;
    } else if (*s == b) {
      open++;
    }
  }
  return nullptr;
}

// For "aaab" and "a*ab", three items are counted; the rest "ab" fails after three and succeeds
// after two. For "+" the caller has already consumed one item, so a count of zero here means one
// repetition.
const char* MaxExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while (SingleMatch(ms, s + i, p, ep)) {
    ms.Step();
    i++;
  }
  // Tries the longest repetition first, one item less each time.
  for (; i >= 0; i--) {
    if (const char* res = Match(ms, s + i, ep + 1)) return res;
  }
  return nullptr;
}

// Tries the rest of the pattern before taking one more item, so "<.->" on "<a><b>" stops at "<a>".
// It needs no Step of its own because each round calls Match, which counts.
const char* MinExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* res = Match(ms, s, ep + 1)) return res;
    if (!SingleMatch(ms, s, p, ep)) return nullptr;
    s++;
  }
}

const char* StartCapture(MatchState& ms, const char* s, const char* p, ptrdiff_t what) {
  const int level = ms.level;
  if (level >= kMaxCaptures) luaL_error(ms.L, "too many captures");
  ms.capture[level].init = s;
  ms.capture[level].len = what;
  ms.level = level + 1;
  const char* res = Match(ms, s, p);
  // The rest failed, so the capture is withdrawn; otherwise the caller's next alternative would
  // number its captures wrongly.
  if (res == nullptr) ms.level--;
  return res;
}

const char* EndCapture(MatchState& ms, const char* s, const char* p) {
  const int l = CaptureToClose(ms);
  ms.capture[l].len = s - ms.capture[l].init;
  const char* res = Match(ms, s, p);
  // Reopens the capture, so that another alternative can close it at a different place.
  if (res == nullptr) ms.capture[l].len = kCapUnfinished;
  return res;
}

const char* MatchCapture(MatchState& ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  // A position capture's negative length becomes a huge size_t here, so the length test below
  // fails and a back-reference to it never matches.
  const size_t len = static_cast<size_t>(ms.capture[l].len);
  if (static_cast<size_t>(ms.srcEnd - s) >= len && memcmp(ms.capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

const char* Match(MatchState& ms, const char* s, const char* p) {
  // The first 200 nested calls pass and the next one raises, which bounds the use of the C stack.
  if (ms.matchDepth-- == 0) luaL_error(ms.L, "pattern too complex");
  for (;;) {
    ms.Step();
    if (p == ms.patEnd) break;
    bool next = false;  // true: go on with the same `s` and the new `p`
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') {
          // The helper matches the whole rest of the pattern itself, so its result is final and
          // the loop ends.
          s = StartCapture(ms, s, p + 2, kCapPosition);
        } else {
          s = StartCapture(ms, s, p + 1, kCapUnfinished);
        }
        break;
      case ')':
        s = EndCapture(ms, s, p + 1);
        break;
      case '$':
        // "$" is an anchor only as the last pattern character; elsewhere it is an ordinary
        // literal.
        if (p + 1 != ms.patEnd) goto single;
        s = s == ms.srcEnd ? s : nullptr;
        break;
      case kEsc:
        switch (*(p + 1)) {
          case 'b':
            s = MatchBalance(ms, s, p + 2);
            if (s != nullptr) {
              p += 4;
              next = true;
            }
            break;
          case 'f': {
            p += 2;
            if (*p != '[') luaL_error(ms.L, "missing '[' after '%%f' in pattern");
            const char* ep = ClassEnd(ms, p);
            // The frontier treats the subject as if a zero byte stood on both sides: in front by
            // this choice, behind by the terminator Lua keeps after its strings. So "%f[%W]" holds
            // right after a word that ends the subject.
            const char previous = s == ms.srcInit ? '\0' : *(s - 1);
            if (!MatchBracketClass(Byte(previous), p, ep - 1) && MatchBracketClass(Byte(*s), p, ep - 1)) {
              p = ep;
              next = true;
            } else {
              s = nullptr;
            }
            break;
          }
          case '0': case '1': case '2': case '3': case '4':
          case '5': case '6': case '7': case '8': case '9':
            s = MatchCapture(ms, s, Byte(*(p + 1)));
            if (s != nullptr) {
              p += 2;
              next = true;
            }
            break;
          default:
            goto single;
        }
        break;
      default:
      single: {
        const char* ep = ClassEnd(ms, p);
        if (!SingleMatch(ms, s, p, ep)) {
          // The item does not match here, but these three suffixes allow zero repetitions, so
          // matching goes on behind the suffix.
          if (*ep == '*' || *ep == '?' || *ep == '-') {  // accept empty
            p = ep + 1;
            next = true;
          } else {
            s = nullptr;
          }
          break;
        }
        switch (*ep) {
          case '?':
            // Prefers to take the optional item and falls back to skipping it when the rest then
            // fails.
            if (const char* res = Match(ms, s + 1, ep + 1)) {
              s = res;
            } else {
              p = ep + 1;
              next = true;
            }
            break;
          case '+':
            s = MaxExpand(ms, s + 1, p, ep);
            break;
          case '*':
            s = MaxExpand(ms, s, p, ep);
            break;
          case '-':
            s = MinExpand(ms, s, p, ep);
            break;
          default:
            // Without a suffix there is nothing to retry, so the loop advances without recursion
            // and a long literal uses no depth.
            s++;
            p = ep;
            next = true;
        }
        break;
      }
    }
    if (!next) break;
  }
  ms.matchDepth++;
  return s;
}

void PushOneCapture(MatchState& ms, int i, const char* s, const char* e) {
  // Without captures, index 0 means the whole match; this lets "%1" in a gsub replacement work for
  // a pattern that has none.
  if (i >= ms.level) {
    if (i != 0) luaL_error(ms.L, "invalid capture index %%%d", i + 1);
    lua_pushlstring(ms.L, s, static_cast<size_t>(e - s));  // the whole match
    return;
  }
  const ptrdiff_t l = ms.capture[i].len;
  if (l == kCapUnfinished) luaL_error(ms.L, "unfinished capture");
  if (l == kCapPosition) {
    lua_pushinteger(ms.L, (ms.capture[i].init - ms.srcInit) + 1);
  } else {
    lua_pushlstring(ms.L, ms.capture[i].init, static_cast<size_t>(l));
  }
}

int PushCaptures(MatchState& ms, const char* s, const char* e) {
  // find passes a null `s` because it has already pushed the two positions, so the whole match is
  // not added for it.
  const int levels = (ms.level == 0 && s != nullptr) ? 1 : ms.level;
  luaL_checkstack(ms.L, levels, "too many captures");
  for (int i = 0; i < levels; i++) PushOneCapture(ms, i, s, e);
  return levels;
}

// True when the pattern has no magic character (it may hold zeros).
bool NoSpecials(const char* p, size_t l) {
  size_t upto = 0;
  do {
    // strpbrk stops at a zero byte, so each zero-separated piece is searched in turn: in "a\0.b"
    // the second piece holds the dot.
    if (strpbrk(p + upto, kSpecials) != nullptr) return false;
    upto += strlen(p + upto) + 1;
  } while (upto <= l);
  return true;
}

// Negative positions count from the end: with length 5, -2 gives 4 and -7 gives 0. The negation is
// done unsigned, so the smallest integer does not overflow.
lua_Integer RelativePosition(lua_Integer pos, size_t len) {
  if (pos >= 0) return pos;
  if (0u - static_cast<size_t>(pos) > len) return 0;
  return static_cast<lua_Integer>(len) + pos + 1;
}

int FindAux(lua_State* L, bool find) {
  size_t ls = 0, lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  lua_Integer init = RelativePosition(luaL_optinteger(L, 3, 1), ls);
  if (init < 1) {
    init = 1;
  } else if (init > static_cast<lua_Integer>(ls) + 1) {
    // A start of length + 1 is still allowed, because an empty pattern matches there.
    lua_pushnil(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp))) {
    // memmem is linear where a naive search is quadratic.
    const void* at = memmem(s + init - 1, ls - static_cast<size_t>(init) + 1, p, lp);
    if (at != nullptr) {
      const char* s2 = static_cast<const char*>(at);
      lua_pushinteger(L, (s2 - s) + 1);
      lua_pushinteger(L, (s2 - s) + static_cast<lua_Integer>(lp));
      return 2;
    }
  } else {
    MatchState ms;
    const char* s1 = s + init - 1;
    const bool anchor = *p == '^';
    if (anchor) {
      p++;
      lp--;
    }
    Prepare(ms, L, s, ls, p, lp);
    // The position at the very end of the subject is tried as well, and an anchored pattern gets
    // only the first attempt.
    do {
      Restart(ms);
      if (const char* res = Match(ms, s1, p)) {
        if (find) {
          lua_pushinteger(L, (s1 - s) + 1);
          // `res` is one past the match, which equals the inclusive 1-based end: "l+" in "hello"
          // spans offsets 2 to 4 and gives 3, 4.
          lua_pushinteger(L, res - s);
          return PushCaptures(ms, nullptr, nullptr) + 2;
        }
        return PushCaptures(ms, s1, res);
      }
    } while (s1++ < ms.srcEnd && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFunction(lua_State* L) { return FindAux(L, false); }

struct GMatchState {
  const char* src;
  const char* p;
  const char* lastMatch;
  MatchState ms;
};

int GMatchNext(lua_State* L) {
  auto* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
  // The iterator may be called from another coroutine than the one that made it, and errors and
  // results belong to the calling thread.
  gm->ms.L = L;
  for (const char* src = gm->src; src <= gm->ms.srcEnd; src++) {
    Restart(gm->ms);
    const char* e = Match(gm->ms, src, gm->p);
    // An empty match where the last one ended is skipped. "%a*" on "abc" yields "abc" once, not an
    // extra empty string after it.
    if (e != nullptr && e != gm->lastMatch) {
      gm->src = gm->lastMatch = e;
      return PushCaptures(gm->ms, src, e);
    }
  }
  return 0;
}

int GMatch(lua_State* L) {
  size_t ls = 0, lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  lua_settop(L, 2);  // the closure keeps both strings alive
  // The userdata is the closure's third upvalue. A leading "^" is not stripped here, so gmatch
  // takes it as a literal.
  auto* gm = static_cast<GMatchState*>(lua_newuserdata(L, sizeof(GMatchState)));
  Prepare(gm->ms, L, s, ls, p, lp);
  gm->src = s;
  gm->p = p;
  gm->lastMatch = nullptr;
  lua_pushcclosure(L, GMatchNext, 3);
  return 1;
}

void AddString(MatchState& ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms.L;
  size_t l = 0;
  const char* news = lua_tolstring(L, 3, &l);
  for (size_t i = 0; i < l; i++) {
    if (news[i] != kEsc) {
      luaL_addchar(b, news[i]);
      continue;
    }
    i++;  // skip the escape
    // A "%" at the end of the replacement reads the string's terminating zero here and so raises
    // the error.
    if (!isdigit(Byte(news[i]))) {
      if (news[i] != kEsc) luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
      luaL_addchar(b, news[i]);
    } else if (news[i] == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else {
      PushOneCapture(ms, news[i] - '1', s, e);
      luaL_tolstring(L, -1, nullptr);  // a position capture becomes its text
      // Removes the untouched capture under its text, so the stack is balanced again once
      // luaL_addvalue has popped the text.
      lua_remove(L, -2);
      luaL_addvalue(b);
    }
  }
}

void AddValue(MatchState& ms, luaL_Buffer* b, const char* s, const char* e, int tr) {
  lua_State* L = ms.L;
  switch (tr) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = PushCaptures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      // A table is indexed by the first capture, or by the whole match when there is none.
      PushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:  // a number or a string
      AddString(ms, b, s, e);
      return;
  }
  if (!lua_toboolean(L, -1)) {  // nil or false: the original text stays
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<size_t>(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int GSub(lua_State* L) {
  size_t srcl = 0, lp = 0;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checklstring(L, 2, &lp);
  const char* lastMatch = nullptr;
  const int tr = lua_type(L, 3);
  // Without a limit, length + 1 suffices: there is at most one match per position, the end
  // included.
  const lua_Integer maxS = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
  const bool anchor = *p == '^';
  lua_Integer n = 0;
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                "string/function/table expected");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (anchor) {
    p++;
    lp--;
  }
  MatchState ms;
  Prepare(ms, L, src, srcl, p, lp);
  while (n < maxS) {
    Restart(ms);
    const char* e = Match(ms, src, p);
    // As in gmatch, an empty match at the last end is refused: "%w*" on "abc" with "x" gives "x"
    // and a count of 1. Where nothing is replaced, one character is copied, so each round advances
    // or stops.
    if (e != nullptr && e != lastMatch) {
      n++;
      AddValue(ms, &b, src, e, tr);
      src = lastMatch = e;
    } else if (src < ms.srcEnd) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  // Adds what the loop did not reach because of the limit or the anchor.
  luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

void luai_set_pattern_functions(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"find", Find}, {"match", MatchFunction}, {"gmatch", GMatch}, {"gsub", GSub}, {nullptr, nullptr}};
  luaL_setfuncs(L, kFunctions, 0);
}
