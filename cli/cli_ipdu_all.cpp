// ipdu all: every reading of the power unit in four tables (phases,
// branches, outlets, residual-current monitors). The sensor records of a
// table's first row are fetched once and reused for the later rows.
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_ipdu.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Column widths by position in the sensor range: BuildRow takes the entry at sensor number minus
// FirstSensorNum. The order must therefore follow the sensors' numbering, and a sensor past the
// end of its list is reported and gets no cell.
const std::vector<int> kPhaseWidths = {8, 8, 8, 9, 8, 10, 8, 8};
const std::vector<int> kBranchInletWidths = {7, 6};
const std::vector<int> kBranchOutletWidths = {5, 8, 8, 9, 8, 8, 8, 10, 5, 8};
const std::vector<int> kOutletWidths = {5, 4, 8, 8, 8, 9, 8, 8, 10, 10};

// The sensor records of one part of a table, by position in its sensor
// range. A position the first rows skipped (the sensor answered "not
// present" there) is a gap, not fetched yet: a later row that has the
// sensor fetches its records then.
struct RecordCache {
  // The three vectors are parallel and Store grows them together, so one bounds check on `fetched`
  // covers them all.
  std::vector<SaHpiRdrT> rdrs;
  std::vector<AmbHpiExtendedSensorRdrT> extended;
  std::vector<bool> fetched;

  void Clear() {
    rdrs.clear();
    extended.clear();
    fetched.clear();
  }
  bool Has(size_t p) const { return p < fetched.size() && fetched[p]; }
  void Store(size_t p, const SaHpiRdrT& rdr, const AmbHpiExtendedSensorRdrT& ext) {
    // Grows up to the position being stored. If position 2 is the first one stored, the size
    // becomes 3 and positions 0 and 1 stay marked as not fetched.
    if (p >= fetched.size()) {
      rdrs.resize(p + 1, SaHpiRdrT{});
      extended.resize(p + 1, AmbHpiExtendedSensorRdrT{});
      fetched.resize(p + 1, false);
    }
    rdrs[p] = rdr;
    extended[p] = ext;
    fetched[p] = true;
  }
};

// One table row being built, with the two header lines that belong to it. Header text is added
// only where a record is fetched, so the row that fills the cache has the headers worth printing.
struct Row {
  std::string line, header1, header2;
};

std::string Padded(std::string text, size_t width) {
  // Longer text is kept whole and pushes the rest of its row to the right.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

bool AllDigits(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The two words after the first all-digit word of a sensor name.
void HeaderWords(const std::string& name, std::string& first, std::string& second) {
  std::istringstream in(name);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // Cleared first, so a name without a number, or with nothing after it, gives empty headers.
  // "Outlet 3 Power" gives "Power" and an empty second word.
  first.clear();
  second.clear();
  for (size_t i = 0; i < words.size(); ++i) {
    if (!AllDigits(words[i])) continue;
    if (i + 1 < words.size()) first = words[i + 1];
    if (i + 2 < words.size()) second = words[i + 2];
    return;
  }
}

// Appends one cell per sensor of `r` to the row; returns the first-column
// flag after it.
bool BuildRow(const AmbHpiIpduInstrumentsT& r, Row& row, RecordCache& cache, const std::vector<int>& widths,
              bool firstColumn) {
  // The flag goes back unchanged, so a range that adds no cell causes no separator in front of the
  // next range's first cell.
  if (!IpduHasSensors(r)) return firstColumn;
  for (SaHpiUint32T s = r.FirstSensorNum; s <= r.LastSensorNum && g_Interrupted == 0; ++s) {
    const size_t p = s - r.FirstSensorNum;
    if (p >= widths.size()) {
      printf("\nERROR: sensor_offset=%d >= field_sizes.size()=%d\n", static_cast<int>(p),
             static_cast<int>(widths.size()));
      continue;
    }
    SaHpiSensorReadingT reading{};
    SaHpiEventStateT state = 0;
    bool available = true;
    // A sensor left out adds nothing to the row, not even a blank cell, and leaves firstColumn as
    // it was.
    if (!IpduReadSensor(r.ResourceId, s, reading, state, available)) continue;
    const size_t width = static_cast<size_t>(widths[p]);
    if (!cache.Has(p)) {
      SaHpiRdrT rdr{};
      // Nothing is stored on failure, so the next row with this position asks for the record
      // again.
      if (!IpduSensorRdr(r.ResourceId, s, reading, state, rdr)) continue;
      std::string word1, word2;
      HeaderWords(TextOf(rdr.IdString), word1, word2);
      if (!firstColumn) {
        row.header1 += "|";
        row.header2 += "|";
      }
      // The width plus 2 covers the blanks around a cell: the row puts " | " between cells where
      // the header has only "|", so a cell of width 8 sits under 10 header characters.
      row.header1 += Padded(word1, width + 2);
      row.header2 += Padded(word2, width + 2);
      const AmbHpiExtendedSensorRdrT extended = IpduExtendedRdr(r.ResourceId, s);
      // Zeros from a missing extended record are stored as well, so it is looked up and reported
      // once for the table, not once per row.
      cache.Store(p, rdr, extended);
    }
    // Added only after the last `continue`, so each separator is followed by a cell.
    if (!firstColumn) row.line += " | ";
    std::string cell;
    if (!available) {
      cell = _("N/A");
    } else {
      const SaHpiSensorRecT& rec = cache.rdrs[p].RdrTypeUnion.SensorRec;
      // A sensor without a numeric reading shows its state alone; one with both shows them joined
      // by "; ".
      const bool value = rec.DataFormat.IsSupported;
      if (value) cell = IpduValueText(reading, rec, cache.extended[p]);
      std::string stateText = IpduStateText(rec, state);
      // The blanks make "On" as long as "Off" and "Open" as long as "Closed". This counts where
      // the cell already fills its width and Padded adds nothing.
      if (stateText == _("On")) stateText += " ";
      if (stateText == _("Open")) stateText += "  ";
      if (!stateText.empty()) cell += (value ? "; " : "") + stateText;
    }
    row.line += Padded(cell, width);
    firstColumn = false;
  }
  return firstColumn;
}

void PrintHeaders(const Row& row) {
  printf("%s\n%s\n", row.header1.c_str(), row.header2.c_str());
}

}  // namespace

int IpduAll(int, char**) {
  SaHpiUint32T inlets = 0, plugs = 0, phases = 0, branches = 0, outlets = 0, rcms = 0;
  if (Api(ambHpiIpduCountsGet(g_SessionId, &inlets, &plugs, &phases, &branches, &outlets, &rcms)) != SA_OK) {
    PrintApiError("ambHpiIpduCountsGet");
    return -1;
  }
  // Two caches because a branch row joins two sensor ranges, inlet and outlet, whose positions
  // both start at 0. They are cleared before each table, where the same position means a different
  // sensor.
  RecordCache first, second;
  if (plugs != 0 && phases != 0) {
    first.Clear();
    fputs(_("Phases:\n"), stdout);
    for (SaHpiUint32T i = 1; i <= plugs; ++i) {
      AmbHpiIpduInstrumentsT records[3]{};
      if (Api(ambHpiFindPhaseInstruments(g_SessionId, i, &records[0], &records[1], &records[2])) != SA_OK) {
        PrintApiError("ambHpiFindPhaseInstruments");
        return -1;
      }
      // The controller describes three phases per plug; more are not shown.
      for (SaHpiUint32T j = 1; j <= phases && j <= 3; ++j) {
        Row row;
        char head[32];
        // 64 + i turns the plug number into a letter: plug 1 is A, so plug 2, phase 3 gives "B3:
        // ".
        snprintf(head, sizeof head, "%c%d: ", static_cast<char>(64 + i), static_cast<int>(j));
        row.line = head;
        row.header1 = row.header2 = "   ";
        BuildRow(records[j - 1], row, first, kPhaseWidths, true);
        // The headers can be printed only after the first row is built, since their words come
        // from the sensor names read on the way.
        if (i == 1 && j == 1) PrintHeaders(row);
        printf("%s\n", row.line.c_str());
      }
    }
    printf("\n");
  }
  if (branches != 0) {
    first.Clear();
    second.Clear();
    fputs(_("Branches:\n"), stdout);
    for (SaHpiUint32T b = 1; b <= branches; ++b) {
      AmbHpiIpduInstrumentsT inlet{}, outlet{};
      if (Api(ambHpiFindBranchInstruments(g_SessionId, b, &inlet, &outlet)) != SA_OK) {
        PrintApiError("ambHpiFindBranchInstruments");
        return -1;
      }
      SaHpiUint32T plug = 0, phase = 0;
      if (Api(ambHpiFindPlugPhaseForBranch(g_SessionId, b, &plug, &phase)) != SA_OK) {
        PrintApiError("ambHpiFindPlugPhaseForBranch");
        return -1;
      }
      Row row;
      char head[48];
      snprintf(head, sizeof head, "%2d: %c%d  | ", static_cast<int>(b), static_cast<char>(64 + plug),
               static_cast<int>(phase));
      row.line = head;
      row.header1 = "   Phase|";
      row.header2 = "        |";
      // The returned flag tells the outlet part whether the inlet part wrote a cell, and so
      // whether to begin with a separator.
      const bool flag = BuildRow(inlet, row, first, kBranchInletWidths, true);
      BuildRow(outlet, row, second, kBranchOutletWidths, flag);
      if (b == 1) PrintHeaders(row);
      printf("%s\n", row.line.c_str());
    }
    printf("\n");
  }
  if (outlets != 0) {
    first.Clear();
    fputs(_("Outlets:\n"), stdout);
    for (SaHpiUint32T o = 1; o <= outlets; ++o) {
      AmbHpiIpduInstrumentsT r{};
      if (Api(ambHpiFindOutletInstruments(g_SessionId, o, &r)) != SA_OK) {
        PrintApiError("ambHpiFindOutletInstruments");
        return -1;
      }
      Row row;
      SaHpiTextBufferT name{};
      // From here on a failed call drops only this outlet's row, while a failed instrument lookup
      // above ends the command.
      if (Api(ambHpiOutletUserNameGet(g_SessionId, o, &name)) != SA_OK) {
        printf(_("ambHpiOutletUserNameGet returns error %d\n"), static_cast<int>(g_LastResult));
        continue;
      }
      char cell[320];
      snprintf(cell, sizeof cell, "%2d: %-12s| ", static_cast<int>(o), TextOf(name).c_str());
      row.line = cell;
      if (o == 1) {
        row.header1 += "    Name        |";
        row.header2 += "                |";
      }
      SaHpiUint32T type = 0;
      if (Api(ambHpiOutletTypeGet(g_SessionId, o, &type)) != SA_OK) {
        printf(_("ambHpiOutletTypeGet returns error %d\n"), static_cast<int>(g_LastResult));
        continue;
      }
      snprintf(cell, sizeof cell, "%-11s| ", OutletTypeName(type));
      row.line += cell;
      if (o == 1) {
        row.header1 += " Type       |";
        row.header2 += "            |";
      }
      SaHpiUint32T branch = 0;
      if (Api(ambHpiFindBranchForOutlet(g_SessionId, o, &branch)) != SA_OK) {
        printf(_("ambHpiFindBranchForOutlet returns error %d\n"), static_cast<int>(g_LastResult));
        continue;
      }
      snprintf(cell, sizeof cell, "%-5d| ", static_cast<int>(branch));
      row.line += cell;
      if (o == 1) {
        row.header1 += "Branch|";
        row.header2 += "      |";
      }
      // Either test means the outlet has no controls: the marker value, or a first number above
      // the last.
      if (r.FirstControlNum != kNoInstrument && r.FirstControlNum <= r.LastControlNum) {
        for (SaHpiUint32T c = r.FirstControlNum; c <= r.LastControlNum; ++c) {
          SaHpiRdrT rdr{};
          SaHpiCtrlModeT mode = 0;
          SaHpiCtrlStateT state{};
          // The order matters: the state's type is looked at only once the read has succeeded.
          // Controls that are not digital get no column.
          if (Api(saHpiRdrGetByInstrumentId(g_SessionId, r.ResourceId, SAHPI_CTRL_RDR, c, &rdr)) != SA_OK ||
              Api(saHpiControlGet(g_SessionId, r.ResourceId, c, &mode, &state)) != SA_OK ||
              state.Type != SAHPI_CTRL_TYPE_DIGITAL)
            continue;
          // Both texts are four characters wide to keep the column straight. Digital values other
          // than 1 show as off.
          row.line += std::string(state.StateUnion.Digital == 1 ? _("On  ") : _("Off ")) + "| ";
          if (o == 1) {
            row.header1 += "State|";
            row.header2 += "     |";
          }
        }
      }
      BuildRow(r, row, first, kOutletWidths, true);
      if (o == 1) PrintHeaders(row);
      printf("%s\n", row.line.c_str());
    }
    printf("\n");
  }
  if (rcms != 0) {
    printf("%s\n", _("RCMs:"));
    for (SaHpiUint32T m = 1; m <= rcms; ++m) {
      // Monitor 1 is resource 4010, monitor 2 is 4011, and so on; the value shown is sensor 1 of
      // that resource.
      const SaHpiResourceIdT resource = 4009 + m;
      SaHpiSensorReadingT reading{};
      SaHpiEventStateT state = 0;
      bool available = true;
      if (!IpduReadSensor(resource, 1, reading, state, available)) continue;
      SaHpiRdrT rdr{};
      if (!IpduSensorRdr(resource, 1, reading, state, rdr)) continue;
      const AmbHpiExtendedSensorRdrT extended = IpduExtendedRdr(resource, 1);
      const std::string text =
          available ? IpduValueText(reading, rdr.RdrTypeUnion.SensorRec, extended) : std::string(_("N/A"));
      printf("%d: %s\n", static_cast<int>(m), text.c_str());
    }
    printf("\n");
  }
  // Sensors, controls and outlet rows skipped on the way do not change the result; only the failed
  // calls that return -1 above do.
  return 0;
}

}  // namespace ambcli
