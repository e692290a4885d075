/*
 * Builds the tree of plugs, phases, branches and outlets once, then answers lookups in it.
 * syncMonitoringNodes waits for the resource cache, settles the counts and runs the four add
 * functions; these ask the controller for sensor ranges and pass them to createMonitorNode, which
 * owns each node and files it in three indexes. A node stores resource, sensor and control
 * numbers, not sensor objects, so each reading goes through HpiTracker again. A non-zero plug
 * count from meteringCounts overrides the unit's own counts.
 */
#include "panel/ui/screens/monitoring.h"

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "client/amb_client.h"
#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_session.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/latin1_text.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/fennick_start.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/first_sync.h"

namespace {

constexpr qint64 kNameRefreshMs = 10000;
constexpr int kNoSensor = -1000;        // the kind has no sensor on this node kind
constexpr int kSecondaryBreaker = 1000;  // one past the secondary range's first sensor

constexpr int kInstrumentKinds = 13;
// The offset of each instrument kind's sensor from the first sensor of the
// node's range, by node kind (plug, phase, branch, outlet).
constexpr int kSensorOffsets[4][kInstrumentKinds] = {
    // VOLT CURR APWR PPWR FREQ PF ENER IMBAL VPRES RELAY PEAK BREAKER VDET
    {0, 1, 2, 3, 7, 4, 5, kNoSensor, kNoSensor, kNoSensor, kNoSensor, kNoSensor, kNoSensor},
    {0, 1, 2, 3, 7, 4, 5, 6, kNoSensor, kNoSensor, kNoSensor, kNoSensor, 8},
    {0, 1, 2, 3, 4, 5, 6, kNoSensor, 8, kNoSensor, 9, kSecondaryBreaker, 7},
    {2, 3, 4, 5, 6, 7, 8, kNoSensor, 0, 1, 9, kNoSensor, kNoSensor},
};
// The order in which a node's sensors are entered (and logged).
constexpr int kSensorOrder[kInstrumentKinds] = {VOLTAGE,      VOLTAGE_PRESENT, CURRENT,         LINE_FREQUENCY, ACTIVE_POWER,
                                                APPARENT_POWER, POWER_FACTOR, ACTIVE_ENERGY,   PHASE_IMBALANCE, RELAY_STATUS,
                                                PEAK_CURRENT, CBREAKER_OPEN,  VDETECTOR_STATUS};
// Indexed by sensor kind, so the order must match the columns of kSensorOffsets.
const char* const kInstrumentNames[kInstrumentKinds] = {
    "VOLTAGE",         "CURRENT",         "ACTIVE_POWER", "APPARENT_POWER", "LINE_FREQUENCY",
    "POWER_FACTOR",    "ACTIVE_ENERGY",   "PHASE_IMBALANCE", "VOLTAGE_PRESENT", "RELAY_STATUS",
    "PEAK_CURRENT",    "CBREAKER_OPEN",   "VDETECTOR_STATUS",
};
const char* const kKindWords[] = {"plug", "phase", "branch", "outlet"};

constexpr SaHpiUint32T kNone = 0xFFFFFFFF;
// Stands for "no instruments": addSensors and addControls enter nothing from it, and the node's
// resource id becomes -1.
constexpr AmbHpiIpduInstrumentsT kBadRange = {kNone, kNone, kNone, kNone, kNone};

// The tree: written only while it is built, in the user-interface thread.
// Its nodes live as long as the program; this list owns them.
std::vector<std::unique_ptr<MonitorNode>> g_owned;
QMap<QPair<quint32, int>, MonitorNode*> g_nodes;
// Keyed by the child's own kind and its parent's number. The inner map sorts by number, so lists
// come out ascending although the build runs from the highest number down.
QMap<QPair<quint32, int>, QMap<int, MonitorNode*>> g_children;
QMap<quint32, QMap<int, MonitorNode*>> g_byKind;
// Set only after a complete build. Both failure returns come before the first node is created, so
// a later call starts again with an empty tree.
bool g_synchronized = false;
bool g_countsTaken = false;
// The MonitorNode constructor reads phasesPerPlug for phase labels, so the counts must be final
// before any node is created.
MeteringCounts g_counts;

int asInt(SaHpiUint32T value) { return static_cast<int>(value); }

// The item of the controller's that node index `index` stands for: the
// override may ask for more nodes than the unit has, and they reuse the
// unit's items in turn. -1 when the unit has none of the kind.
int wrappedIndex(unsigned index, unsigned realCount) {
  // With 2 real items, index 5 gives 5 % 2 = 1, the second item.
  return realCount == 0 ? -1 : static_cast<int>(index % realCount);
}

// The number of the group of `size` items that item index `index` falls in;
// 0 (no parent) for a size of 0, which counts too large for 32 bits give.
int groupOf(unsigned index, unsigned size) { return size == 0 ? 0 : static_cast<int>(index / size + 1); }

}  // namespace

// One map for the whole program, created on the first call and handed out by reference, so a
// change made by one caller is seen by the others.
QMap<int, bool>& outletStateCache() {
  static QMap<int, bool> cache;
  return cache;
}

MonitorNode::MonitorNode(int number, int parent, quint32 kind, const AmbHpiIpduInstrumentsT& primary,
                         const AmbHpiIpduInstrumentsT* secondary)
    : m_number(number), m_parent(parent), m_kind(kind), m_resourceId(asInt(primary.ResourceId)) {
  addSensors(primary, secondary);
  addControls(primary);
  switch (kind) {
    // Plug 1 is 64 + 1 = 65, the letter A.
    case MON_PLUG: m_label = QChar(64 + number); break;
    case MON_PHASE:
      // Phase numbers run on across plugs while labels restart on each: with 3 phases per plug,
      // phase 5 gives (5 - 1) % 3 + 1 = 2. qMax keeps the divisor from being 0.
      m_label = QStringLiteral("%1%2").arg(QChar(0x03D5)).arg((number - 1) % static_cast<int>(qMax(1u, g_counts.phasesPerPlug)) + 1);
      break;
    case MON_BRANCH: m_label = QStringLiteral("B%1").arg(number); break;
    default: m_label = QStringLiteral("O%1").arg(number); break;
  }
  refreshUserName();
}

void MonitorNode::addSensors(const AmbHpiIpduInstrumentsT& primary, const AmbHpiIpduInstrumentsT* secondary) {
  // The kind is checked here because m_kind - 1 indexes the tables below. An unset first number is
  // enough to refuse a range, which is how the add functions mark a failed call.
  if (primary.FirstSensorNum == kNone || primary.LastSensorNum == kNone || m_kind < MON_PLUG || m_kind > MON_OUTLET) {
    PANEL_DEBUG() << "addSensors failed: bad range!";
    return;
  }
  const int first = asInt(primary.FirstSensorNum);
  PANEL_DEBUG() << "adding sensors for " << kKindWords[m_kind - 1] << " #" << m_number << " (start = " << first << ")";
  for (int kind : kSensorOrder) {
    const int offset = kSensorOffsets[m_kind - 1][kind];
    int resource = asInt(primary.ResourceId);
    int number = -1;
    if (offset == kSecondaryBreaker) {
      // The breaker is read from the secondary range, under that range's resource and one past its
      // first sensor: a range starting at 40 gives 41. Without a secondary range both numbers are
      // -1.
      resource = secondary != nullptr ? asInt(secondary->ResourceId) : -1;
      if (secondary != nullptr && secondary->FirstSensorNum != kNone) number = asInt(secondary->FirstSensorNum) + 1;
    } else if (offset != kNoSensor) {
      // An outlet's voltage has offset 2, so a range starting at 20 puts it at sensor 22.
      number = first + offset;
    }
    m_sensorResource[kind] = resource;
    m_sensorNumber[kind] = number;
    if (number != -1) PANEL_DEBUG() << "adding " << kInstrumentNames[kind] << " sensor: " << resource << "/" << number;
  }
}

void MonitorNode::addControls(const AmbHpiIpduInstrumentsT& primary) {
  // Cleared first, so the early return leaves both controls marked as absent.
  m_controlNumber[0] = -1;
  m_controlNumber[1] = -1;
  if (primary.FirstControlNum == kNone || primary.LastControlNum == kNone) return;
  m_controlNumber[0] = asInt(primary.FirstControlNum);
  m_controlNumber[1] = asInt(primary.FirstControlNum) + 1;
}

QString MonitorNode::getTitle() {
  switch (m_kind) {
    case MON_PLUG: return QCoreApplication::translate("QObject", "PLUG %1").arg(m_label);
    case MON_PHASE: return QCoreApplication::translate("QObject", "PHASE %1").arg(m_number);
    case MON_BRANCH: return QCoreApplication::translate("QObject", "BRANCH %1").arg(m_number);
    case MON_OUTLET:
      // The constructor has already fetched the name once; here it is fetched again when older
      // than 10 s. An empty name falls back to the numbered title.
      if (!m_nameTime.isValid() || m_nameTime.elapsed() > kNameRefreshMs) refreshUserName();
      if (!m_userName.isEmpty()) return m_userName;
      return QCoreApplication::translate("QObject", "OUTLET %1").arg(m_number);
    // No node has another kind; the catalogues carry no text for it.
    default: return QStringLiteral("ERROR");
  }
}

// Looks the sensor up afresh on each call. Null covers a kind this node lacks, a missing resource,
// a sensor the cache does not know and one no longer valid, so callers must test the result.
HpiSensor* MonitorNode::getHpiSensor(int kind) const {
  const int number = sensorNumber(kind);
  if (number == -1) {
    PANEL_DEBUG() << "getHpiSensor: invalid sensor, returning NULL";
    return nullptr;
  }
  const int resource = sensorResource(kind);
  PANEL_DEBUG() << "calling HpiTracker::getHpiSensor(" << resource << ", " << number << "); type = " << kind;
  // A range without a resource names none the cache could know.
  if (resource < 0) return nullptr;
  HpiSensor* sensor = HpiTracker::getHpiSensor(static_cast<SaHpiResourceIdT>(resource), static_cast<SaHpiSensorNumT>(number));
  // A sensor the controller no longer has shows as none, not as its last value.
  return sensor != nullptr && sensor->isValid() ? sensor : nullptr;
}

HpiControl* MonitorNode::getHpiControl(int kind) const {
  const int number = controlNumber(kind);
  // Controls are looked up under the primary range's resource, so a node without one has no usable
  // control.
  if (number == -1 || m_resourceId < 0) {
    PANEL_DEBUG() << "getHpiControl: invalid control, returning NULL";
    return nullptr;
  }
  HpiControl* control =
      HpiTracker::getHpiControl(static_cast<SaHpiResourceIdT>(m_resourceId), static_cast<SaHpiCtrlNumT>(number));
  return control != nullptr && control->isValid() ? control : nullptr;
}

float MonitorNode::getCurrent() const {
  HpiSensor* sensor = getHpiSensor(CURRENT);
  // A missing sensor also reads as 0, so the result alone does not tell it from no load.
  return sensor != nullptr ? sensor->getValue() : 0.0f;
}

float MonitorNode::getCurrentScale() const {
  HpiSensor* sensor = getHpiSensor(CURRENT);
  // Half of the sensor's range maximum: 32 gives 16. Without a sensor the scale is 0, which a
  // caller must not divide by.
  return sensor != nullptr ? sensor->getRangeMax() * 0.5f : 0.0f;
}

QString MonitorNode::getSensorText(int kind) const {
  HpiSensor* sensor = getHpiSensor(kind);
  if (sensor == nullptr) return QStringLiteral("N/A");
  return sensor->getReadingText(screenMetrics().landscape ? 8 : 6);
}

bool MonitorNode::isAbnormal(int kind) const {
  HpiSensor* sensor = getHpiSensor(kind);
  // A missing sensor does not count as abnormal.
  return sensor != nullptr && sensor->getSeverity() != SAHPI_OK;
}

void MonitorNode::refreshUserName() {
  if (m_kind != MON_OUTLET) return;
  const SaHpiUint32T num = static_cast<SaHpiUint32T>(m_number);
  SaHpiTextBufferT text{};
  // A failed call keeps the name fetched before.
  if (HPI_CALL(ambHpiOutletUserNameGet, num, &text) == SA_OK) m_userName = latin1Text(text);
  // Restarted after a failure too, so getTitle waits out the 10 s before asking again instead of
  // repeating the call for each title.
  m_nameTime.start();
}

MonitorNode* createMonitorNode(int number, int parent, quint32 kind, const AmbHpiIpduInstrumentsT& primary,
                               const AmbHpiIpduInstrumentsT* secondary) {
  // The list holds pointers, so its growth moves those and not the nodes; the raw pointers in the
  // indexes stay valid.
  auto* node = g_owned.emplace_back(std::make_unique<MonitorNode>(number, parent, kind, primary, secondary)).get();
  g_nodes.insert({kind, number}, node);
  g_children[{kind, parent}].insert(number, node);
  g_byKind[kind].insert(number, node);
  return node;
}

MonitorNode* findMonitorNode(quint32 kind, int number) { return g_nodes.value({kind, number}, nullptr); }

QList<MonitorNode*> listMonitorNodes(quint32 kind, int parent) {
  // Parent 0 means all nodes of the kind. Nodes filed without a parent are therefore listed here
  // and not under any parent.
  if (parent == 0) return g_byKind.value(kind).values();
  return g_children.value({kind, parent}).values();
}

namespace {

// One call of the tree's build on the thread's session, logged by hpiCall
// with the argument text given.
template <class Call>
bool treeCall(const char* apiName, const char* argumentText, Call call) {
  return hpiCall(QLatin1String(apiName), argumentText, call) == SA_OK;
}

void addPlugs(unsigned realPlugs) {
  AmbHpiIpduInstrumentsT range[2] = {kBadRange, kBadRange};
  if (realPlugs > 0 && !treeCall("ambHpiFindPlugInstruments", "&range[0], &range[1]", [&](SaHpiSessionIdT sid) {
        return ambHpiFindPlugInstruments(sid, &range[0], &range[1]);
      })) {
    // Marks both ranges as bad, whatever the failed call may have written.
    range[0].FirstSensorNum = range[1].FirstSensorNum = kNone;
  }
  for (unsigned l = g_counts.plugCount; l >= 1; --l) {
    // The call fills two ranges at most, hence the limit of 2. Four overridden plugs on a two-plug
    // unit take ranges 0, 1, 0, 1.
    const int index = wrappedIndex(l - 1, qMin(realPlugs, 2u));
    if (index < 0) {
      // The unit reports no plug to take ranges from: the override's plugs
      // are shown without readings.
      createMonitorNode(static_cast<int>(l), 0, MON_PLUG, kBadRange, nullptr);
    } else if (range[index].FirstSensorNum != kNone) {
      // A plug whose range could not be read gets no node at all, and findMonitorNode returns null
      // for it.
      createMonitorNode(static_cast<int>(l), 0, MON_PLUG, range[index], nullptr);
    }
  }
}

void addPhases(unsigned realPlugs, unsigned realPhases) {
  for (int m = static_cast<int>(g_counts.plugCount) - 1; m >= 0; --m) {
    AmbHpiIpduInstrumentsT range[3] = {kBadRange, kBadRange, kBadRange};
    const int plugIndex = wrappedIndex(static_cast<unsigned>(m), realPlugs);
    if (plugIndex >= 0 && realPhases > 0) {
      // Folds the index onto plug 1 or 2: index 2 gives 2 % 2 + 1 = 1.
      const SaHpiUint32T plug = static_cast<SaHpiUint32T>(plugIndex) % 2 + 1;
      if (!treeCall("ambHpiFindPhaseInstruments", "PLUG(i), &range[0], &range[1], &range[2]", [&](SaHpiSessionIdT sid) {
            return ambHpiFindPhaseInstruments(sid, plug, &range[0], &range[1], &range[2]);
          })) {
        range[0].FirstSensorNum = range[1].FirstSensorNum = range[2].FirstSensorNum = kNone;
      }
    }
    for (unsigned u = g_counts.phasesPerPlug; u >= 1; --u) {
      // Numbers run on from plug to plug: with 3 phases per plug, the third phase of the second
      // plug (m = 1) is 3 + 1 * 3 = 6.
      const int n = static_cast<int>(u + static_cast<unsigned>(m) * g_counts.phasesPerPlug);
      PANEL_DEBUG() << "Adding phase #" << n;
      const int index = wrappedIndex(u - 1, qMin(realPhases, 3u));
      // Unlike a plug, a phase gets its node even when its range is bad, so its branches still
      // have a parent to hang under.
      createMonitorNode(n, m + 1, MON_PHASE, index < 0 ? kBadRange : range[index], nullptr);
    }
  }
}

void addBranches(unsigned realBranches, bool override) {
  for (unsigned b = g_counts.branchCount; b >= 1; --b) {
    const unsigned i = b - 1;
    AmbHpiIpduInstrumentsT range[2] = {kBadRange, kBadRange};
    // Without the plug and phase the branch hangs under no phase.
    bool found = true;
    SaHpiUint32T plug = 0;
    SaHpiUint32T phase = 0;
    const int index = wrappedIndex(i, realBranches);
    if (index >= 0) {
      const SaHpiUint32T item = static_cast<SaHpiUint32T>(index) + 1;
      if (!treeCall("ambHpiFindBranchInstruments", "BRANCH(i), &range[0], &range[1]", [&](SaHpiSessionIdT sid) {
            return ambHpiFindBranchInstruments(sid, item, &range[0], &range[1]);
          })) {
        range[0].FirstSensorNum = range[1].FirstSensorNum = kNone;
      }
      // Asked under an override as well: if this fails, the branch keeps parent 0 in either case.
      found = treeCall("ambHpiFindPlugPhaseForBranch", "BRANCH(i), &plug, &phase",
                       [&](SaHpiSessionIdT sid) { return ambHpiFindPlugPhaseForBranch(sid, item, &plug, &phase); });
    }
    int parent = 0;
    if (found && override) {
      // Spreads the branches evenly over all phases. With 12 branches, 3 phases per plug and 2
      // plugs, each phase takes 12 / 3 / 2 = 2, so branch 5 (i = 4) goes to phase 4 / 2 + 1 = 3.
      parent = groupOf(i, (g_counts.branchCount / qMax(1u, g_counts.phasesPerPlug)) / g_counts.plugCount);
    } else if (found && plug >= 1 && phase >= 1) {
      // Turns plug and phase into the running number addPhases gave: phase 2 of plug 2, at 3
      // phases per plug, is 2 + 3 * 1 = 5.
      parent = static_cast<int>(phase + g_counts.phasesPerPlug * (plug - 1));
    }
    PANEL_DEBUG() << "Adding branch #" << b << " for phase #" << parent;
    PANEL_DEBUG() << "range[0].ResourceId = " << asInt(range[0].ResourceId)
                  << ", range[1].ResourceId = " << asInt(range[1].ResourceId);
    // The second range is the primary one, holding the branch's own sensors; the first serves as
    // secondary and supplies the breaker.
    createMonitorNode(static_cast<int>(b), parent, MON_BRANCH, range[1], &range[0]);
  }
}

void addOutlets(unsigned realOutlets, bool override) {
  for (unsigned o = g_counts.outletCount; o >= 1; --o) {
    const unsigned i = o - 1;
    AmbHpiIpduInstrumentsT range[1] = {kBadRange};
    int parent = 0;
    const int index = wrappedIndex(i, realOutlets);
    if (index >= 0) {
      const SaHpiUint32T item = static_cast<SaHpiUint32T>(index) + 1;
      if (!treeCall("ambHpiFindOutletInstruments", "OUTLET(i), &range[0]",
                    [&](SaHpiSessionIdT sid) { return ambHpiFindOutletInstruments(sid, item, &range[0]); })) {
        // Both starts are cleared, so after a failed call the outlet gets neither sensors nor
        // controls.
        range[0].FirstSensorNum = range[0].FirstControlNum = kNone;
      }
      SaHpiUint32T branch = 0;
      if (treeCall("ambHpiFindBranchForOutlet", "OUTLET(i), &branch",
                   [&](SaHpiSessionIdT sid) { return ambHpiFindBranchForOutlet(sid, item, &branch); })) {
        parent = static_cast<int>(branch);
      }
    }
    // Replaces the controller's answer with an even split: 24 outlets on 6 branches make groups of
    // 4, so outlet 9 (i = 8) goes to branch 8 / 4 + 1 = 3.
    if (override) parent = groupOf(i, g_counts.outletCount / qMax(1u, g_counts.branchCount));
    PANEL_DEBUG() << "Adding outlet #" << o << " for branch #" << parent;
    createMonitorNode(static_cast<int>(o), parent, MON_OUTLET, range[0], nullptr);
  }
}

void showRetrievalError(MomentaryDialog& box) {
  // Closes the waiting box first, so the error does not appear on top of it.
  box.done(0);
  showError(QCoreApplication::translate("QObject", "Error retrieving data"));
}

}  // namespace

int syncMonitoringNodes() {
  if (g_synchronized) return 0;
  if (!g_countsTaken) {
    g_counts = meteringCounts();
    g_countsTaken = true;
  }
  MomentaryDialog box(QCoreApplication::translate("QObject", "Retrieving data"),
                      QCoreApplication::translate("QObject", "Retrieving data..."), false);
  processEventsFor(300);
  PANEL_DEBUG() << "Synchronizing monitoring nodes...";
  // The event thread has ended before the cache was filled: nothing to
  // build on; the upgrade monitor restarts the panel.
  if (!waitForCacheSynchronisation()) {
    showRetrievalError(box);
    return -1;
  }
  SaHpiUint32T inlets = 0;
  SaHpiUint32T realPlugs = 0;
  SaHpiUint32T realPhases = 0;
  SaHpiUint32T realBranches = 0;
  SaHpiUint32T realOutlets = 0;
  SaHpiUint32T rcms = 0;
  // Needed under an override too, since wrappedIndex maps the extra nodes onto the real items.
  if (HPI_CALL(ambHpiIpduCountsGet, &inlets, &realPlugs, &realPhases, &realBranches, &realOutlets, &rcms) != SA_OK) {
    showRetrievalError(box);
    return -1;
  }
  // Must be read before the next line fills in the unit's counts, after which a non-zero plug
  // count would no longer mean an override.
  const bool override = g_counts.plugCount != 0;
  if (!override) g_counts = {realPlugs, realPhases, realBranches, realOutlets};
  PANEL_DEBUG() << g_counts.plugCount << " plugs, " << g_counts.phasesPerPlug << " phases, " << g_counts.branchCount
                << " branches, " << g_counts.outletCount << " outlets";
  // Parents are linked by number, not by pointer, so none of these four steps looks up nodes made
  // by another.
  addPlugs(realPlugs);
  addPhases(realPlugs, realPhases);
  addBranches(realBranches, override);
  addOutlets(realOutlets, override);
  box.done(0);
  g_synchronized = true;
  return 0;
}
