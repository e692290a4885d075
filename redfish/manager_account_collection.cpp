/*
 * Replaces the account list and announces the difference between the old and new lists.
 */
#include "redfish/manager_account_collection.h"

#include "redfish/resource_events.h"

void ManagerAccountCollection::SetAccounts(const std::vector<std::shared_ptr<ManagerAccount>>& accounts) {
  // Copied before the swap to allow the comparison: going from {A, B} to {B, C} announces C as
  // created and A as removed, with nothing for B.
  const std::vector<std::shared_ptr<ManagerAccount>> before = Members();
  ReplaceMembers(accounts);
  // The events go out after the member list is unlocked.
  for (const std::shared_ptr<ManagerAccount>& account : accounts)
    if (!Holds(before, account)) SendEventRecord(MakeResourceCreatedEvent(account->GetOdataId()));
  for (const std::shared_ptr<ManagerAccount>& account : before)
    if (!Holds(accounts, account)) SendEventRecord(MakeResourceRemovedEvent(account->GetOdataId()));
}
