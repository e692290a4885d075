// The Redfish object model: every resource, embedded object and array the
// service serves derives from RedfishObject. Request handling walks the tree
// with Navigate and calls Get, Patch, Post or Delete on the object reached;
// resources add the OData annotations, their ETag state and the texts Id,
// Name and Description. Objects live in std::shared_ptr; links between
// resources are weak references.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/http_error.h"
#include "redfish/json.h"

class HttpContext;
class ResourceController;
using HttpContextPtr = std::shared_ptr<HttpContext>;

// The paging window of a collection GET ("$top" and "$skip").
struct HttpQueryOptions {
  uint64_t top = UINT64_MAX;
  uint64_t skip = 0;
};

// The range [first, last) of `count` elements that `window` selects (all
// without a window).
std::pair<size_t, size_t> WindowRange(size_t count, const HttpQueryOptions* window);

class RedfishObject : public std::enable_shared_from_this<RedfishObject> {
 public:
  virtual ~RedfishObject() = default;

  // The schema type without the leading '#'.
  virtual std::string GetOdataType() const { return "Resource.Resource"; }
  virtual Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) = 0;
  virtual Json GetExcerpt(const HttpContextPtr& context) { return Get(context, nullptr); }
  // The operations of the other methods refuse with 405 unless a class
  // serves them; each answers the response body (null: none).
  virtual Json Patch(const HttpContextPtr& context, const Json& body);
  virtual Json Post(const HttpContextPtr& context, const Json& body);
  virtual Json Delete(const HttpContextPtr& context, const Json& body);
  // The methods the object serves, as an "Allow" header lists them.
  virtual std::string GetAllowedMethods() const { return "GET, HEAD"; }
  // The child object for one path segment, or empty.
  virtual std::shared_ptr<RedfishObject> Navigate(const std::string& segment);
  // A controller of its own for a segment that is not an object, or empty.
  virtual std::shared_ptr<ResourceController> Route(const HttpContextPtr& context, const std::string& segment);
  virtual bool IsAddressable() const { return false; }
  virtual bool IsCollection() const { return false; }
  // Refreshes the object from its source; `force` skips the source's
  // interval.
  virtual void Update(bool force);
};

// An object with an "@odata.id": resources and array members.
class RedfishEntity : public RedfishObject {
 public:
  const std::string& GetId() const { return Id; }
  void SetId(std::string id) { Id = std::move(id); }
  const std::string& GetName() const { return Name; }
  void SetName(std::string name) { Name = std::move(name); }

  virtual std::string GetOdataId() const { return ""; }
  // Update(false), then the class serializer.
  Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) override;
  // The entity annotations: "@odata.type", "@odata.context", "@odata.id".
  virtual Json Serialize(const HttpContextPtr& context);

 protected:
  std::string Id;
  std::string Name;
};

// The ETag state of a resource: renewed (counter + 1, time stamp now) at
// the first read after a change.
class ModifyState {
 public:
  // With `now`, renews at once; otherwise marks the state dirty.
  void SetModifyFlag(bool now);
  bool GetModifyFlag() const;
  // "W/" when weak, then a quoted time stamp and counter ("\"17000000001\"").
  std::string GetETag(bool weak);

 private:
  void Renew();
  // Request threads read the tag while the backend marks changes.
  mutable std::mutex mutex_;
  int32_t timestamp_ = 0;
  uint32_t counter_ = 0;
  bool dirty_ = true;
};

class RedfishResource : public RedfishEntity {
 public:
  const std::string& GetDescription() const { return Description; }
  void SetDescription(std::string text) { Description = std::move(text); }

  bool IsAddressable() const override { return true; }
  // The annotations, "Id" (not for collections), "Name", "Description" and
  // "@odata.etag"; the response header "ETag" gets the same tag.
  Json Serialize(const HttpContextPtr& context) override;

  // Marks the resource changed (`now`: renews the tag at once); the first
  // argument is not used.
  virtual void SetModifyFlag(bool unused, bool now) = 0;
  virtual bool GetModifyFlag() const = 0;
  virtual std::string GetETag() = 0;

 protected:
  std::string Description;
};

// A resource with its ETag state. kPatch: serves PATCH; kDelete: serves
// DELETE; kWeak: weak ETags.
template <bool kPatch, bool kDelete, bool kWeak>
class RedfishResourceImpl : public RedfishResource {
 public:
  std::string GetAllowedMethods() const override {
    std::string methods = "GET, HEAD";
    if (kPatch) methods += ", PATCH";
    if (kDelete) methods += ", DELETE";
    return methods;
  }
  void SetModifyFlag(bool, bool now) override { modifyState_.SetModifyFlag(now); }
  bool GetModifyFlag() const override { return modifyState_.GetModifyFlag(); }
  std::string GetETag() override { return modifyState_.GetETag(kWeak); }

 private:
  ModifyState modifyState_;
};

// A member of an array property of its owner ("Fans", "Voltages", ...).
class RedfishReferenceableObject : public RedfishEntity {
 public:
  explicit RedfishReferenceableObject(std::weak_ptr<RedfishEntity> owner) : owner_(std::move(owner)) {}
  // The owner's "@odata.id", "#/", the array's name, "/" and the MemberId;
  // empty once the owner is gone or has no id (its own owner is gone).
  std::string GetOdataId() const override;
  // The entity annotations and "MemberId".
  Json Serialize(const HttpContextPtr& context) override;
  virtual std::string GetArrayName() const = 0;
  std::shared_ptr<RedfishEntity> GetOwner() const { return owner_.lock(); }

 private:
  std::weak_ptr<RedfishEntity> owner_;
};

// An embedded object (Links, Actions, Oem parts, Status, ...).
class RedfishComplex : public RedfishObject {
 public:
  Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) override;
  // The class's property writer.
  virtual Json Serialize(const HttpContextPtr& context);
  // An object holding only "@odata.type" (OEM writers start from it).
  virtual Json SerializeTyped(const HttpContextPtr& context);
};

// The "Oem" object: one member per vendor namespace.
class RedfishOem : public RedfishComplex {
 public:
  std::string GetOdataType() const override { return "Resource.Oem"; }
  void Register(const std::string& ns, std::shared_ptr<RedfishObject> object);
  std::shared_ptr<RedfishObject> Find(const std::string& ns) const;
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override { return Find(segment); }
  Json Serialize(const HttpContextPtr& context) override;

 private:
  std::map<std::string, std::shared_ptr<RedfishObject>> entries_;
};

// An array of embedded objects or array members.
template <class T>
class RedfishArray : public RedfishObject {
 public:
  explicit RedfishArray(std::string elementType) : elementType_(std::move(elementType)) {}
  std::string GetOdataType() const override { return "Collection(" + elementType_ + ")"; }
  std::vector<std::shared_ptr<T>>& Elements() { return elements_; }
  const std::vector<std::shared_ptr<T>>& Elements() const { return elements_; }
  Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) override {
    Json a = Json::Array();
    const auto [first, last] = WindowRange(elements_.size(), window);
    for (size_t i = first; i < last; ++i) a.push_back(elements_[i] ? elements_[i]->Get(context) : Json());
    return a;
  }

 private:
  std::string elementType_;
  std::vector<std::shared_ptr<T>> elements_;
};

// The arrays of members numbered by position ("Temperatures", "Voltages",
// ...): a member's MemberId is its index in decimal. The owner marks itself
// modified after each change.
template <class T>
void AppendNumbered(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> member) {
  member->SetId(std::to_string(list.size()));
  list.push_back(std::move(member));
}
// Erases the entry that is the same object and renumbers the ones behind
// it; false (nothing changed) when it is not listed.
template <class T>
bool RemoveNumbered(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& member) {
  auto it = std::find(list.begin(), list.end(), member);
  if (it == list.end()) return false;
  for (auto next = list.erase(it); next != list.end(); ++next) (*next)->SetId(std::to_string(next - list.begin()));
  return true;
}
// The full bodies of the entries, in list order.
template <class T>
Json NumberedJson(const std::vector<std::shared_ptr<T>>& list, const HttpContextPtr& context) {
  Json array = Json::Array();
  for (const std::shared_ptr<T>& member : list) array.push_back(member->Get(context));
  return array;
}

// `member` = `value`; true when that changed it (a refresh then marks its
// resource modified).
template <typename T>
bool AssignChanged(T& member, T value) {
  if (member == value) return false;
  member = std::move(value);
  return true;
}

// The name at `value` in a table of enumeration names, or null outside it.
template <size_t N>
Json EnumToJson(const char* const (&names)[N], int value) {
  return value >= 0 && static_cast<size_t>(value) < N ? Json(names[value]) : Json();
}

// JSON helpers of every serializer.
Json MakeJsonObject();
Json GetOdataReference(const std::shared_ptr<RedfishEntity>& object);
Json GetOdataReferenceWeak(const std::weak_ptr<RedfishEntity>& object);
// An array of references in list order; an entry whose object is gone is
// null.
template <class T>
Json GetOdataReferencesWeak(const std::vector<std::weak_ptr<T>>& list) {
  Json array = Json::Array();
  for (const std::weak_ptr<T>& entry : list) array.push_back(GetOdataReference(entry.lock()));
  return array;
}
// The "@odata.id" of a resource below `parent`: the parent's "@odata.id" +
// `infix` + `id`, or `id` alone once the parent is gone.
std::string OdataIdBelow(const std::weak_ptr<RedfishEntity>& parent, const std::string& infix, const std::string& id);
// Erases the first entry of `list` that refers to the same object as
// `object` (the same shared control block, also once it has expired); the
// order of the rest stays.
template <class T, class U>
void EraseSame(std::vector<std::weak_ptr<T>>& list, const std::shared_ptr<U>& object) {
  auto it = std::find_if(list.begin(), list.end(), [&](const std::weak_ptr<T>& entry) {
    return !entry.owner_before(object) && !object.owner_before(entry);
  });
  if (it != list.end()) list.erase(it);
}
Json GetObjectJson(const std::shared_ptr<RedfishObject>& object, const HttpContextPtr& context);
Json GetObjectExcerpt(const std::shared_ptr<RedfishObject>& object, const HttpContextPtr& context);
Json GetObjectExcerptWeak(const std::weak_ptr<RedfishObject>& object, const HttpContextPtr& context);
Json StringsToJsonArray(const std::vector<std::string>& texts);
// `member`, an object that `owner` embeds, as a child for URL resolution:
// it keeps the owner alive for as long as the request holds it (an owner
// that no shared pointer holds gives a reference that owns nothing).
std::shared_ptr<RedfishObject> EmbeddedObject(RedfishObject& owner, RedfishObject& member);
// The PATCH of a resource without settable properties: an empty object is
// answered with the unchanged body; a body that names any property is
// refused (400 PropertyNotWritable), one that is not an object with 400
// "Bad request", so that no client believes it changed something.
Json PatchWithoutProperties(RedfishObject& resource, const HttpContextPtr& context, const Json& body);
// A member of a PATCH body as the property `property` ("Thresholds",
// "Thresholds/UpperCritical/Reading") takes it; a value of another type is
// refused with 400 PropertyValueTypeError.
const Json& PatchObject(const Json& value, const std::string& property);
const std::string& PatchText(const Json& value, const std::string& property);
double PatchNumber(const Json& value, const std::string& property);
bool PatchBool(const Json& value, const std::string& property);
// The object that the context's service resolves for `uri`, or empty.
std::shared_ptr<RedfishObject> FindObject(const HttpContextPtr& context, const std::string& uri);
// The index of `text` in a null-terminated table of names; throws
// Http::BadRequest ("Bad request") for a text that is not there.
int StringToEnum(const std::string& text, const char* const* names);

// The changes made through the service: a PATCH, POST or DELETE counts
// once it has run, before it is answered. A source that holds values read
// from the device reads them anew after a change, so that a read started
// after a change was answered sees it.
uint64_t ServiceChanges();
void CountServiceChange();

// The DMTF schema file that describes a type ("ServiceRoot.v1_6_0.json" for
// ServiceRoot.v1_6_0.ServiceRoot, "ChassisCollection.json" for a
// collection); empty for the product's OEM types, which DMTF does not
// publish.
std::string SchemaFileOf(const std::string& odataType);
