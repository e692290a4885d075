// The interfaces-file model: what each line does to a stanza, and the exact
// text the writer makes of the model.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "controller/system/net_interfaces.h"

namespace {

// Feeds interfaces-file text line by line into the parser and checks both the stanzas that result
// and the text written back from them. Parse builds a parser from a string, and Describe flattens
// one stanza into a short string, so a single comparison covers its flags, addresses and gateways.
// The tests go from text to model, from model to text, and round again. Writing is not a pure read
// of the model, since Text() can also settle conflicting flags in it.
TInterfacesParser Parse(const std::string& text) {
  TInterfacesParser parser;
  std::istringstream in(text);
  // getline strips the line feed and the loop puts it back, so a last line without one reaches the
  // parser with one too.
  for (std::string line; std::getline(in, line);) parser.UpdateWithAString(line + "\n");
  return parser;
}

std::string Join(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& item : list) out += (out.empty() ? "" : ",") + item;
  return out;
}

// One line per stanza field that is set.
std::string Describe(const TInterfaceStanza& s) {
  std::ostringstream out;
  // The flags are printed even when 0, so each expected string also pins the methods that must
  // stay off.
  out << "dhcp=" << s.dhcp << " dhcp6=" << s.dhcp6 << " autoconf=" << s.autoconf << " inet6=" << s.inet6;
  if (!s.address.empty() || !s.netmask.empty() || !s.gateway.empty()) {
    out << " v4=" << s.address << "/" << s.netmask << "/" << s.gateway;
  }
  // The lists are joined separately and pair up by index: "a,b/48,64" means a/48 and b/64.
  if (!s.addresses6.empty() || !s.prefixes6.empty()) out << " v6=" << Join(s.addresses6) << "/" << Join(s.prefixes6);
  if (!s.gateway6.empty()) out << " gw6=" << s.gateway6;
  return out.str();
}

TEST(InterfacesParser, LinesChangeTheStanzaOfTheirInterface) {
  struct Case {
    const char* what;
    const char* text;
    const char* eth0;
  };
  // When a stanza ends, later indented lines are dropped but what was already set stays: after
  // accept_ra the address is ignored, yet inet6 is still 1.
  const Case cases[] = {
      {"static inet with tab-indented values",
       "auto eth0\niface eth0 inet static\n\taddress 192.168.1.10\n\tnetmask 255.255.255.0\n\tgateway 192.168.1.1\n",
       "dhcp=0 dhcp6=0 autoconf=0 inet6=0 v4=192.168.1.10/255.255.255.0/192.168.1.1"},
      {"an indented line before any iface line is ignored", "auto eth0\n\taddress 10.0.0.1\niface eth0 inet dhcp\n",
       "dhcp=1 dhcp6=0 autoconf=0 inet6=0"},
      {"an up line adds a pair of its own device only",
       "iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 48\n\tup ip -6 addr add 2001:db8::2/64 dev eth0\n"
       "\tup ip -6 addr add 2001:db8::3/64 dev eth1\n\tup echo hello\n",
       "dhcp=0 dhcp6=0 autoconf=0 inet6=1 v6=2001:db8::5,2001:db8::2/48,64"},
      {"an option the model does not hold ends the stanza",
       "iface eth0 inet6 static\n\taccept_ra 0\n\taddress 2001:db8::5\n\tnetmask 64\n",
       "dhcp=0 dhcp6=0 autoconf=0 inet6=1"},
      {"a static method clears what came before",
       "iface eth0 inet static\n\taddress 10.0.0.1\niface eth0 inet static\n\tnetmask 255.0.0.0\n",
       "dhcp=0 dhcp6=0 autoconf=0 inet6=0 v4=/255.0.0.0/"},
      {"dhcp6 then auto: auto", "iface eth0 inet6 dhcp\niface eth0 inet6 auto\n\taddress 2001:db8::9\n",
       "dhcp=0 dhcp6=0 autoconf=1 inet6=1"},
      {"comments and other stanzas stay out", "# iface eth0 inet dhcp\nmapping eth0\n\taddress 10.9.9.9\n"
       "iface eth0 inet static\n\t# comment\n\taddress 10.0.0.2\n\tgateway\n",
       "dhcp=0 dhcp6=0 autoconf=0 inet6=0 v4=10.0.0.2//"},
      {"an iface line without a family ends the stanza", "iface eth0 inet static\niface eth0\n\taddress 10.0.0.3\n",
       "dhcp=0 dhcp6=0 autoconf=0 inet6=0"},
  };
  for (const Case& c : cases) {
    TInterfacesParser parser = Parse(c.text);
    EXPECT_EQ(Describe(parser.stanzas["eth0"]), c.eth0) << c.what;
  }
}

TEST(InterfacesParser, WritesLoopbackFirstThenTheStanzasThenTheTrailer) {
  // wlan0 comes before eth0 here and lo after both, so the expected order cannot simply be the
  // input order. From the sentinel line on, the text is carried over as it stands, and usb0 below
  // it never becomes a stanza.
  TInterfacesParser parser = Parse(
      "iface wlan0 inet dhcp\n"
      "iface eth0 inet static\n\taddress 10.0.0.5\n\tnetmask 255.0.0.0\n"
      "iface eth0 inet6 dhcp\n"
      "iface eth0 inet6 auto\n"
      "iface lo inet loopback\n"
      "# hand comment, not kept\n"
      "# THIS STRING IS A SENTINEL\n"
      "iface usb0 inet static\n"
      "\taddress 169.254.0.1\n");
  // Set by hand because parsing "auto" after "dhcp" already leaves dhcp6 off, so the text above
  // cannot produce both flags.
  parser.stanzas["eth0"].dhcp6 = true;  // both IPv6 methods: autoconfiguration wins
  EXPECT_EQ(parser.Text(),
            "# /etc/network/interfaces -- configuration file for ifup(8), ifdown(8)\n\n"
            "# The loopback interface\nauto lo\niface lo inet loopback\n\n"
            "# Interface eth0\nauto eth0\niface eth0 inet static\n\taddress 10.0.0.5\n\tnetmask 255.0.0.0\n\n"
            "iface eth0 inet6 auto\n\n"
            "# Interface wlan0\nauto wlan0\nallow-hotplug wlan0\niface wlan0 inet dhcp\n\n"
            "# THIS STRING IS A SENTINEL\niface usb0 inet static\n\taddress 169.254.0.1\n");
  // Text() itself turned the flag off, so the model agrees with what was written.
  EXPECT_FALSE(parser.stanzas["eth0"].dhcp6);
  // count is used because indexing with [] would create the stanza it is looking for.
  EXPECT_EQ(parser.stanzas.count("usb0"), 0u);

  // Without a loopback stanza none is written.
  EXPECT_EQ(Parse("iface eth0 inet dhcp\n").Text(),
            "# /etc/network/interfaces -- configuration file for ifup(8), ifdown(8)\n\n"
            "# Interface eth0\nauto eth0\niface eth0 inet dhcp\n\n");
}

TEST(InterfacesParser, StaticIPv6RoundTripsThroughTheFile) {
  TInterfacesParser parser;
  TInterfaceStanza& s = parser.stanzas["eth0"];
  s.address = "192.168.1.10";
  s.netmask = "255.255.255.0";
  s.inet6 = true;
  // The first address becomes the address and netmask lines, the others become "up" lines. Three
  // different prefixes make a wrong pairing visible.
  s.addresses6 = {"2001:db8::5", "2001:db8:1::5", "2001:db8:2::5"};
  s.prefixes6 = {"48", "64", "56"};
  s.gateway6 = "2001:db8::1";
  const std::string text = parser.Text();
  // accept_ra ends a stanza when read back, so it has to follow the address, gateway and "up"
  // lines or they would be lost.
  EXPECT_NE(text.find("iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 48\n\tgateway 2001:db8::1\n"
                      "\tup ip -6 addr add 2001:db8:1::5/64 dev eth0\n\tup ip -6 addr add 2001:db8:2::5/56 dev eth0\n"
                      "\taccept_ra 0\n\tautoconf 0\n\n"),
            std::string::npos)
      << text;
  TInterfacesParser again = Parse(text);
  EXPECT_EQ(Describe(again.stanzas["eth0"]), Describe(s));
  // Comparing the text as well catches differences that Describe does not print.
  EXPECT_EQ(again.Text(), text);
}

// A hand-edited file may hold more addresses than prefixes: only whole
// pairs are written, and nothing past the shorter list is read.
TEST(InterfacesParser, WriterPairsAddressesAndPrefixesByIndex) {
  TInterfacesParser parser;
  TInterfaceStanza& s = parser.stanzas["eth0"];
  s.dhcp = true;
  s.inet6 = true;
  s.addresses6 = {"2001:db8::5", "2001:db8:1::5", "2001:db8:2::5"};
  // Three addresses and one prefix make one whole pair, so only 2001:db8::5 with 48 is written.
  s.prefixes6 = {"48"};
  s.gateway6 = "2001:db8::1";
  EXPECT_EQ(parser.Text(),
            "# /etc/network/interfaces -- configuration file for ifup(8), ifdown(8)\n\n"
            "# Interface eth0\nauto eth0\niface eth0 inet dhcp\n\n"
            "iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 48\n\tgateway 2001:db8::1\n"
            "\taccept_ra 0\n\tautoconf 0\n\n");
  // Now there are two prefixes and no address, hence no pair. gateway6 is still set, but its line
  // is left out as well.
  s.addresses6.clear();
  s.prefixes6 = {"64", "48"};
  // Searching the whole text works because eth0 uses DHCP for IPv4 and so adds no address or
  // gateway line of its own.
  EXPECT_EQ(parser.Text().find("address"), std::string::npos);
  EXPECT_EQ(parser.Text().find("gateway"), std::string::npos);
}

}  // namespace
