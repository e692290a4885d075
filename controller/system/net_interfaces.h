// The model of the interfaces file "/etc/network/interfaces" (the format of
// ifup and ifdown): one stanza per interface with its IPv4 and IPv6 methods
// and static addresses, read line by line and written back whole. Lines from
// the sentinel line on are kept verbatim; everything else before it that the
// model does not hold (comments, other options) is not written back.
#pragma once

#include <map>
#include <string>
#include <vector>

// The settings of one interface; a new stanza has every flag false and
// every text and list empty.
struct TInterfaceStanza {
  bool dhcp = false;      // the inet stanza uses method dhcp
  bool dhcp6 = false;     // the inet6 stanza uses method dhcp
  bool autoconf = false;  // the inet6 stanza uses method auto
  bool inet6 = false;     // the interface has an inet6 stanza
  std::string address;
  std::string netmask;
  std::string gateway;
  std::vector<std::string> addresses6;
  std::vector<std::string> prefixes6;  // element i belongs to addresses6[i]
  std::string gateway6;
};

class TInterfacesParser {
 public:
  static constexpr const char* kSentinel = "# THIS STRING IS A SENTINEL";

  // False when the file cannot be read; otherwise every line is applied.
  bool ReadFromFile(const std::string& path);
  // Applies one line (with or without its line end) to the model.
  void UpdateWithAString(const std::string& line);
  // The whole file: the header, "lo" first, the other stanzas in name
  // order, the trailer. A stanza with both IPv6 methods is written (and
  // left in the model) with autoconfiguration only.
  std::string Text();
  // Writes Text() to `path` (temporary file, fsync, rename).
  bool WriteToFile(const std::string& path);

  std::string iface;    // the stanza being read
  int context = 0;      // 0 outside a stanza, 1 in an inet stanza, 2 in an inet6 stanza
  bool afterSentinel = false;
  std::string trailer;  // every line from the sentinel on, with line ends
  std::map<std::string, TInterfaceStanza> stanzas;

 private:
  void WriteStanza(std::string& out, const std::string& name);
  void WriteTrailer(std::string& out) const;
};
