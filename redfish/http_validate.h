// Checks of a request's Content-Type, Accept and method against what a
// resource supports, and the header splitting they share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The type and subtype of "type/subtype[;parameters]": the text before the
// first '/', and after it up to the next ';'. Without a '/' both are empty.
// Nothing is trimmed or case-folded.
struct MediaTypeView {
  std::string_view type;
  std::string_view subtype;
};
MediaTypeView SplitMediaType(std::string_view text);

// The items of a header list: cut at every `separator`, blanks at the start
// of an item skipped (those at its end kept); an empty item between two
// separators counts, the part after the last separator only when not empty.
std::vector<std::string_view> SplitHeaderList(std::string_view text, char separator);

// True when the offered media type (a Content-Type or one Accept item) has
// the supported type and subtype, each exactly or as "*".
bool MediaTypeMatches(std::string_view offered, std::string_view supported);

// Throws Http::UnsupportedMediaType (415) unless `contentType` matches.
void ValidateContentType(std::string_view contentType, const std::string& supported);
// Throws Http::NotAcceptable (406) unless one item of `accept` matches.
void ValidateAccept(std::string_view accept, const std::string& supported);
// Throws Http::MethodNotAllowed (405) unless `method` is one of the
// blank-separated words of `allowed`.
void ValidateMethod(std::string_view method, const std::string& allowed);
