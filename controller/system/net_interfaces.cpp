/*
 * Turns the interfaces file into stanzas held in memory and back into text. Reading feeds each
 * line to UpdateWithAString, which uses `context` and `iface` to decide which stanza an option
 * belongs to, so lines must arrive in file order. Writing goes through Text, which builds every
 * stanza anew from the model and appends the trailer last. The writer emits the forms the reader
 * understands, so a file written here can be read, changed and written again.
 */
#include "controller/system/net_interfaces.h"

#include <algorithm>

#include "common/eal_log.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

constexpr const char* kWordSeparators = " \t\r\n";
constexpr const char* kUpAddress = "up ip -6 addr add ";

enum Context { kOutside = 0, kInet = 1, kInet6 = 2 };

bool Indented(const std::string& line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// The method word of an "iface" line, applied to the stanza.
void ApplyMethod(TInterfaceStanza& s, int& context, const std::string& method) {
  // A static method clears what an earlier stanza of the same family left, so the last static
  // stanza wins and addresses do not pile up.
  if (method == "static") {
    if (context == kInet) {
      s.dhcp = false;
      s.address.clear();
      s.netmask.clear();
      s.gateway.clear();
    } else {
      s.dhcp6 = false;
      s.autoconf = false;
      s.addresses6.clear();
      s.prefixes6.clear();
      s.gateway6.clear();
      s.inet6 = true;
    }
  } else if (method == "dhcp") {
    if (context == kInet) {
      s.dhcp = true;
    } else {
      s.dhcp6 = true;
      s.autoconf = false;
      s.inet6 = true;
    }
  } else if (method == "auto") {
    s.dhcp6 = false;
    s.autoconf = true;
    s.inet6 = true;
    // Leaves the stanza: its remaining options are not read.
    context = kOutside;
  } else if (method == "loopback") {
    s.dhcp = false;
    s.dhcp6 = false;
    s.autoconf = false;
    context = kOutside;
  }
}

// "up ip -6 addr add ADDRESS/PREFIX dev NAME": one more address of `name`.
void ApplyUpLine(TInterfaceStanza& s, const std::string& line, const std::string& name) {
  const size_t at = line.find(kUpAddress);
  if (at == std::string::npos) return;
  // The slash is a separator too, so "A/64 dev eth0" gives the four words A, 64, dev, eth0. Other
  // "up" commands, or one for another device, are left out of the model.
  const std::vector<std::string> words =
      amb::servicelines::SplitWords(line.substr(at + std::string(kUpAddress).size()), " \t\r\n/");
  if (words.size() < 4 || words[2] != "dev" || words[3] != name) return;
  s.addresses6.push_back(words[0]);
  s.prefixes6.push_back(words[1]);
}

}  // namespace

bool TInterfacesParser::ReadFromFile(const std::string& path) {
  std::string text;
  if (amb::ReadWholeFile(path, text) != 0) return false;
  size_t start = 0;
  // Passes each line with its line feed, which the trailer needs to stay verbatim. "a\nb" gives
  // "a\n" and then "b". The model is not cleared first, so use a new parser for each read.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    UpdateWithAString(text.substr(start, end - start));
    start = end;
  }
  return true;
}

void TInterfacesParser::UpdateWithAString(const std::string& line) {
  if (line.empty()) return;
  if (!afterSentinel && line.compare(0, std::string(kSentinel).size(), kSentinel) == 0) afterSentinel = true;
  if (afterSentinel) {
    trailer += line;
    return;
  }
  if (Indented(line) && context == kOutside) {
    eal_log(EAL_ZONE_VERBOSE, "TInterfacesParser::UpdateWithAString: Unexpected space\n");
    return;
  }
  const std::vector<std::string> words = amb::servicelines::SplitWords(line, kWordSeparators);
  // Blank lines and comments return before the context is touched, so they do not end a stanza.
  if (words.empty() || words[0][0] == '#') return;
  const auto word = [&words](size_t i) { return i < words.size() ? words[i] : std::string(); };

  if (words[0] == "iface") {
    if (words.size() < 2) return;
    if (words.size() < 3) {
      context = kOutside;
      return;
    }
    if (words[2] == "inet") {
      context = kInet;
    } else if (words[2] == "inet6") {
      context = kInet6;
    } else {
      context = kOutside;
      return;
    }
    iface = words[1];
    if (words.size() >= 4) ApplyMethod(stanzas[iface], context, words[3]);
    return;
  }
  // An unindented line such as "auto eth0" ends the stanza; WriteStanza produces the "auto" line
  // itself.
  if (!Indented(line)) {
    context = kOutside;
    return;
  }

  TInterfaceStanza& s = stanzas[iface];
  const std::string value = word(1);
  const bool inet = context == kInet;
  if (words[0] == "address") {
    if (inet) {
      s.address = value;
    } else if (!value.empty()) {
      s.addresses6.push_back(value);
    }
  } else if (words[0] == "netmask") {
    if (inet) {
      s.netmask = value;
    } else if (!value.empty()) {
      s.prefixes6.push_back(value);
    }
  } else if (words[0] == "gateway") {
    (inet ? s.gateway : s.gateway6) = value;
  } else if (words[0] == "up") {
    if (!inet) ApplyUpLine(s, line, iface);
  } else {
    // An option the model does not hold ends the stanza: what follows it
    // up to the next "iface" line is not read.
    context = kOutside;
  }
}

void TInterfacesParser::WriteStanza(std::string& out, const std::string& name) {
  // The loopback stanza is fixed text; nothing read for it is used.
  if (name == "lo") {
    out += "# The loopback interface\nauto lo\niface lo inet loopback\n\n";
    return;
  }
  TInterfaceStanza& s = stanzas[name];
  out += "# Interface " + name + "\nauto " + name + "\n";
  if (name == "wlan0") out += "allow-hotplug " + name + "\n";
  out += "iface " + name + " inet " + (s.dhcp ? "dhcp" : "static") + "\n";
  if (!s.dhcp) {
    if (!s.address.empty()) out += "\taddress " + s.address + "\n";
    if (!s.netmask.empty()) out += "\tnetmask " + s.netmask + "\n";
    if (!s.gateway.empty()) out += "\tgateway " + s.gateway + "\n";
  }
  out += "\n";
  if (!s.inet6) return;
  // Changes the model as well, so a caller that stores the stanza after Text() stores what was
  // written.
  if (s.dhcp6 && s.autoconf) s.dhcp6 = false;  // autoconfiguration wins
  out += "iface " + name + " inet6 " + (s.dhcp6 ? "dhcp" : s.autoconf ? "auto" : "static") + "\n";
  if (!s.dhcp6 && !s.autoconf) {
    // A hand-edited file may hold more addresses than prefixes or the other
    // way round: only whole pairs are written.
    const size_t pairs = std::min(s.addresses6.size(), s.prefixes6.size());
    // The first pair becomes the stanza's own address, with the gateway beneath it. Later pairs
    // become "up" commands, which ApplyUpLine reads back. Three addresses with two prefixes give
    // two pairs.
    for (size_t i = 0; i < pairs; ++i) {
      const std::string& address = s.addresses6[i];
      const std::string& prefix = s.prefixes6[i];
      if (i == 0) {
        if (!address.empty()) out += "\taddress " + address + "\n";
        if (!prefix.empty()) out += "\tnetmask " + prefix + "\n";
        if (!s.gateway6.empty()) out += "\tgateway " + s.gateway6 + "\n";
      } else if (!address.empty() && !prefix.empty()) {
        out += "\tup ip -6 addr add " + address + "/" + prefix + " dev " + name + "\n";
      }
    }
  }
  // These come last because the reader leaves a stanza at an option it does not hold: an address
  // below them would be lost on the next read.
  if (!s.autoconf) out += "\taccept_ra 0\n\tautoconf 0\n";
  out += "\n";
}

void TInterfacesParser::WriteTrailer(std::string& out) const { out += trailer; }

std::string TInterfacesParser::Text() {
  std::string out = "# /etc/network/interfaces -- configuration file for ifup(8), ifdown(8)\n\n";
  if (stanzas.count("lo") != 0) WriteStanza(out, "lo");
  for (const auto& entry : stanzas) {
    // "lo" is already out; the map's order gives the rest by name, so the same model yields the
    // same text.
    if (entry.first != "lo") WriteStanza(out, entry.first);
  }
  if (!trailer.empty()) WriteTrailer(out);
  return out;
}

bool TInterfacesParser::WriteToFile(const std::string& path) {
  // Replaces the file without a backup and without taking the network files lock.
  return amb::ReplaceFileContent(path, Text(), 0644).ok();
}
