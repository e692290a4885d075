// A collection of resources ("Members", "Members@odata.count"): its member
// list is guarded by its own mutex, since request threads read it while the
// backend adds and removes members.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"

// C: the collection class; M: the member class; kPost: the collection
// serves POST (a new member).
template <class C, class M, bool kPost>
class ResourceCollection : public RedfishResourceImpl<false, false, false> {
 public:
  bool IsCollection() const override { return true; }
  std::string GetAllowedMethods() const override { return kPost ? "GET, HEAD, POST" : "GET, HEAD"; }

  // Appends and marks the collection modified.
  void AddMember(std::shared_ptr<M> member) {
    AppendMember(std::move(member));
    SetModifyFlag(false, false);
  }
  // Appends without marking (while a whole tree is built).
  void AppendMember(std::shared_ptr<M> member) {
    std::lock_guard<std::mutex> lock(membersMutex_);
    members_.push_back(std::move(member));
  }
  // Removes the member that is the same object (the order of the others
  // stays) and marks the collection modified.
  void RemoveMember(const std::shared_ptr<M>& member) {
    EraseMember(member);
    SetModifyFlag(false, false);
  }
  // Removes it without marking.
  void EraseMember(const std::shared_ptr<M>& member) {
    std::lock_guard<std::mutex> lock(membersMutex_);
    std::erase_if(members_, [&](const std::shared_ptr<M>& m) { return !m.owner_before(member) && !member.owner_before(m); });
  }
  // Makes the member list hold the objects of `list`: members that stay
  // keep their order, new ones are appended in list order, each addition
  // and removal marks the collection modified.
  void ReplaceMembers(const std::vector<std::shared_ptr<M>>& list) {
    for (const std::shared_ptr<M>& m : list)
      if (!Holds(Members(), m)) AddMember(m);
    for (const std::shared_ptr<M>& m : Members())
      if (!Holds(list, m)) RemoveMember(m);
  }
  // Drops every member without marking the collection.
  void ClearMembers() {
    std::lock_guard<std::mutex> lock(membersMutex_);
    members_.clear();
  }
  // Removes the member with that Id without marking the collection
  // modified (nothing when none has it).
  void RemoveMemberById(const std::string& id) {
    std::lock_guard<std::mutex> lock(membersMutex_);
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const std::shared_ptr<M>& m) { return m && m->GetId() == id; });
    if (it != members_.end()) members_.erase(it);
  }
  std::shared_ptr<M> FindMember(const std::string& id) const {
    std::lock_guard<std::mutex> lock(membersMutex_);
    for (const std::shared_ptr<M>& m : members_)
      if (m && m->GetId() == id) return m;
    return nullptr;
  }
  std::vector<std::shared_ptr<M>> Members() const {
    std::lock_guard<std::mutex> lock(membersMutex_);
    return members_;
  }

  // "Members": the collection itself; an Id: that member.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override {
    if (segment == "Members") return EmbeddedObject(*this, *this);
    return FindMember(segment);
  }

  // The resource properties (no "Id"), the members in the window as
  // references and the count of all members.
  Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) override {
    Update(false);
    Json body = Serialize(context);
    Json members = Json::Array();
    size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(membersMutex_);
      count = members_.size();
      const auto [first, last] = WindowRange(count, window);
      for (size_t i = first; i < last; ++i) members.push_back(GetOdataReference(members_[i]));
    }
    body["Members"] = std::move(members);
    body["Members@odata.count"] = static_cast<uint64_t>(count);
    return body;
  }

 protected:
  static bool Holds(const std::vector<std::shared_ptr<M>>& list, const std::shared_ptr<M>& member) {
    return std::find(list.begin(), list.end(), member) != list.end();
  }

  mutable std::mutex membersMutex_;
  std::vector<std::shared_ptr<M>> members_;
};
