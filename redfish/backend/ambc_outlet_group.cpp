/*
 * Maps Redfish outlet groups to the controller's named groups of controls. The factory creates
 * groups and refreshes the collection from the controller's list; each group gets a source that
 * holds the controller's name for it and carries member edits, switching and deletion there. Both
 * lists are walked by index, each answer giving the next index until kEnd. The outlet behind a
 * control is found through the control's RDR.
 */
#include "redfish/backend/ambc_outlet_group.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "client/amb_client.h"
#include "common/AmbHpi.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/http_listener.h"
#include "redfish/outlet_group_collection.h"
#include "redfish/redfish_service.h"

int64_t AmbcOutletGroupFactory::s_update_interval = 1;

namespace {

constexpr SaHpiUint32T kEnd = SAHPI_LAST_ENTRY;
// Given to each control that PlaceMember adds, and also the basis of the waiting time
// SetPowerState works out, so both change together.
constexpr SaHpiUint32T kMemberDelayMs = 1000;
// The longest wait for a group's switching that still runs.
constexpr std::chrono::milliseconds kRunningWait{2000};

// The outlet whose switch control `rdr` describes, or 0.
SaHpiUint32T OutletOfControl(const SaHpiRdrT& rdr) {
  // The first entry of an HPI entity path is the innermost element, here the outlet itself.
  const SaHpiEntityT& element = rdr.Entity.Entry[0];
  return element.EntityType == amb::power::kEntOutlet ? element.EntityLocation : 0;
}

std::shared_ptr<OutletGroup> NewGroup(HpiRedfishBackend& backend, const SaHpiTextBufferT& name) {
  auto group = std::make_shared<OutletGroup>();
  group->SetId(HpiTextBufferString(name));
  group->SetName(HpiTextBufferString(name));
  group->SetSource(std::make_shared<AmbcOutletGroupSource>(backend, name));
  return group;
}

}  // namespace

// Edits the controller's list in place: from `position` on it deletes controls until it meets the
// outlet, and appends the outlet if the list runs out. With 1, 2, 3 stored and 1, 3 wanted, 1
// stays, 2 is deleted and 3 stays. With 1, 2 stored and 2, 1 wanted, 1 is deleted, 2 stays and 1
// is added at the end. Returns the place for the next member.
SaHpiUint32T AmbcOutletGroupSource::PlaceMember(SaHpiUint32T outlet, SaHpiUint32T position) {
  const SaHpiSessionIdT session = backend_.SessionId();
  while (position != kEnd) {
    SaHpiUint32T next = kEnd, resource = 0, control = 0, delay = 0;
    SaErrorT rv = backend_.Checked(ambHpiGroupControlGet(session, &name_, position, &next, &resource, &control, &delay));
    // Deleting can leave `position` just past the last control; that is the end of the list, not a
    // failure.
    if (rv == SA_ERR_HPI_NOT_PRESENT) {
      position = kEnd;
      break;
    }
    if (rv != SA_OK) throw Http::InternalGenericError();
    SaHpiRdrT rdr{};
    rv = backend_.Checked(saHpiRdrGetByInstrumentId(session, resource, SAHPI_CTRL_RDR, control, &rdr));
    if (rv == SA_OK && OutletOfControl(rdr) == outlet) return next;
    // A control whose record is gone is treated as one in the way and deleted. Any other error
    // stops the edit, so that no control is deleted on an unread record.
    if (rv != SA_OK && rv != SA_ERR_HPI_NOT_PRESENT) throw Http::InternalGenericError();
    // Another control is in the way: the next one moves into its place.
    if (backend_.Checked(ambHpiGroupControlDeleteByIndex(session, &name_, position)) != SA_OK)
      throw Http::InternalGenericError();
  }
  AmbHpiIpduInstrumentsT instruments{};
  // An outlet the controller cannot find is the request's error; one found without a resource or
  // control is an internal error.
  if (backend_.Checked(ambHpiFindOutletInstruments(session, outlet, &instruments)) != SA_OK) throw Http::BadRequest();
  if (instruments.ResourceId == kEnd || instruments.FirstControlNum == kEnd) throw Http::InternalGenericError();
  const SaErrorT rv = backend_.Checked(
      ambHpiGroupControlAdd(session, &name_, instruments.ResourceId, instruments.FirstControlNum, kMemberDelayMs));
  // The duplicate answer, as for an outlet listed twice in the request, is reported as a bad
  // request.
  if (rv == SA_ERR_HPI_DUPLICATE) throw Http::BadRequest();
  if (rv != SA_OK) throw Http::InternalGenericError();
  // The added control is the last one, so the members after it are appended too.
  return kEnd;
}

int AmbcOutletGroupSource::SetMembers(const std::vector<std::weak_ptr<Outlet>>& members) {
  // Carries the place from one member to the next. An empty list leaves it at 0, and the loop
  // below then empties the group; members whose outlet no longer exists are skipped.
  SaHpiUint32T position = 0;
  for (const std::weak_ptr<Outlet>& member : members)
    if (const std::shared_ptr<Outlet> outlet = member.lock())
      position = PlaceMember(static_cast<SaHpiUint32T>(std::strtoul(outlet->GetId().c_str(), nullptr, 10)), position);
  if (position == kEnd) return SA_OK;
  SaErrorT rv = SA_OK;
  // The index stays the same because the rest moves up after each deletion. With four controls
  // stored and the first two wanted, index 2 is deleted twice and the third call finds nothing.
  while ((rv = backend_.Checked(ambHpiGroupControlDeleteByIndex(backend_.SessionId(), &name_, position))) == SA_OK) {
  }
  // Nothing left behind the list is the end of a complete edit.
  return rv == SA_ERR_HPI_NOT_PRESENT ? SA_OK : rv;
}

// The controller switches a group's outlets one after the other and takes
// no new switching while one runs. One that ends within a short wait (its
// last outlet has just switched) is waited for, with the request mutex let
// go between the looks; one whose outlets still take longer is answered
// 503 at once with the time they take. Called with the request mutex held.
int AmbcOutletGroupSource::SetPowerState(int state) {
  SaHpiCtrlStateT value{};
  value.Type = SAHPI_CTRL_TYPE_DIGITAL;
  // Any state other than On switches the group off.
  value.StateUnion.Digital = state == static_cast<int>(PowerState::On) ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  const SaHpiSessionIdT session = backend_.SessionId();
  const auto deadline = std::chrono::steady_clock::now() + kRunningWait;
  for (;;) {
    const SaErrorT rv =
        backend_.Checked(ambHpiGroupControlStateAssignAsynchronous(session, &name_, SAHPI_CTRL_MODE_MANUAL, &value));
    // Only this refusal, given while a switching runs, is worth another try; success and other
    // errors go straight back.
    if (rv != SA_ERR_HPI_INVALID_STATE) return rv;
    SaHpiUint32T done = 0, total = 0;
    SaHpiInt32T result = SA_OK;
    // When the progress cannot be read, the caller gets the original refusal, not this call's
    // error.
    if (backend_.Checked(ambHpiGroupControlGetProgressAsynchronous(session, &name_, &done, &total, &result)) != SA_OK)
      return rv;
    // Not a switching under way (an empty group): the refusal stands.
    if (total == 0) return rv;
    // A run that ended after the refusal (done == total) is asked again.
    const SaHpiUint32T left = done < total ? total - done : 0;
    // The next outlet may switch at any moment, so only the delays after it count. One outlet left
    // gives 0 ms and two give 1000 ms, which are waited for; three give 2000 ms, which reaches the
    // limit and is answered with 3 * 1000 / 1000 + 1 = 4 seconds.
    const bool tooLong = left > 0 && static_cast<int64_t>(left - 1) * kMemberDelayMs >= kRunningWait.count();
    if (tooLong || std::chrono::steady_clock::now() >= deadline)
      throw Http::TryLater("The outlet group is still switching its outlets; try again when they have switched",
                           static_cast<int>(left * kMemberDelayMs / 1000 + 1));
    // Lives until the end of this pass, so the mutex is let go for the sleep and held again before
    // the next controller call. Without a service there is no mutex to release.
    std::optional<RequestMutexRelease> release;
    if (RedfishService* service = backend_.Service()) release.emplace(service->RequestMutex());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void AmbcOutletGroupSource::Delete() {
  if (backend_.Checked(ambHpiGroupDelete(backend_.SessionId(), &name_)) != SA_OK) throw Http::InternalGenericError();
}

// The new group starts without members and without a parent, which MakeOutletGroup sets for the
// groups it builds.
std::shared_ptr<OutletGroup> AmbcOutletGroupFactory::CreateOutletGroup(const std::string& name) {
  const SaHpiTextBufferT buffer = HpiTextBufferOf(name);
  SaHpiUint8T outlets = 0;
  // The controller would hand back its group of that name, whatever it holds.
  if (backend_.Checked(ambHpiIsOutletGroup(backend_.SessionId(), &buffer, &outlets)) != SA_ERR_HPI_NOT_PRESENT ||
      backend_.Checked(ambHpiGroupCreate(backend_.SessionId(), &buffer)) != SA_OK)
    throw Http::BadRequest();
  std::shared_ptr<OutletGroup> group = NewGroup(backend_, buffer);
  group->SetId(name);
  group->SetName(name);
  return group;
}

std::shared_ptr<OutletGroup> AmbcOutletGroupFactory::MakeOutletGroup(
    const std::shared_ptr<OutletGroupCollection>& collection, const SaHpiTextBufferT& name) {
  std::shared_ptr<OutletGroup> group = NewGroup(backend_, name);
  group->SetParent(collection);
  // Without a rack PDU the group is still made, but its outlet links stay empty.
  const std::shared_ptr<AmbcRackPDU> pdu = RackPDUOf(backend_);
  const SaHpiSessionIdT session = backend_.SessionId();
  for (SaHpiUint32T index = 0; index != kEnd;) {
    SaHpiUint32T next = kEnd, resource = 0, control = 0, delay = 0;
    // A failed read ends the walk and keeps the outlets gathered so far.
    if (backend_.Checked(ambHpiGroupControlGet(session, &name, index, &next, &resource, &control, &delay)) != SA_OK)
      break;
    SaHpiRdrT rdr{};
    if (backend_.Checked(saHpiRdrGetByInstrumentId(session, resource, SAHPI_CTRL_RDR, control, &rdr)) == SA_OK &&
        pdu)
      if (const std::shared_ptr<Outlet> outlet = FindOutlet(*pdu, OutletOfControl(rdr)))
        group->GetLinks().Outlets.push_back(outlet);
    index = next;
  }
  return group;
}

void AmbcOutletGroupFactory::Update(OutletGroupCollection& collection, bool force) {
  const std::unique_lock<std::mutex> lock = LockOrDefer(refreshMutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!force && now < nextRefresh_) return;
  LeaveIoThread();
  // New groups take the collection as their parent and need it as a shared pointer.
  const auto shared = std::static_pointer_cast<OutletGroupCollection>(collection.shared_from_this());
  const SaHpiSessionIdT session = backend_.SessionId();
  // Counts outlet groups only, so the controller's other groups leave no gaps in the collection.
  size_t position = 0;
  for (SaHpiUint32T index = 0; index != kEnd;) {
    SaHpiUint32T next = kEnd;
    SaHpiTextBufferT name{};
    if (backend_.Checked(ambHpiGroupGet(session, index, &next, &name)) != SA_OK) break;
    SaHpiUint8T outlets = 0;
    if (backend_.Checked(ambHpiIsOutletGroup(session, &name, &outlets)) == SA_OK && outlets != 0) {
      const std::string id = HpiTextBufferString(name);
      eal_log(EAL_ZONE_INFO, "found outlet group: %s\n", id.c_str());
      // A group already in the collection keeps its object, so references to it stay good; only a
      // new name is built from its controls.
      std::shared_ptr<OutletGroup> group = collection.FindMember(id);
      collection.PlaceAt(position++, group ? group : MakeOutletGroup(shared, name));
    }
    index = next;
  }
  // Drops the members behind the last one placed, which is how groups that the walk no longer
  // found leave the collection.
  collection.RemoveFrom(position);
  nextRefresh_ = now + std::chrono::seconds(s_update_interval);
}
