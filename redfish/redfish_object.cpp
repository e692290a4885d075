/*
 * Supplies the common behaviour under the object model: default refusals, layered serializers,
 * ETag state, and helpers that build JSON or check PATCH values. A GET on an entity refreshes it
 * with Update(false) and then calls the virtual Serialize, where each level takes the body of its
 * base class and adds its own members. Weak links are locked anew for each use, so a vanished
 * target shows up as null, an empty id or a bare id instead of a dangling pointer. Values that a
 * PATCH helper cannot accept leave as thrown Http errors.
 */
#include "redfish/redfish_object.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "redfish/http_context.h"
#include "redfish/redfish_service.h"

namespace {

// Atomic, so that changes counted by concurrent requests are not lost.
std::atomic<uint64_t> g_serviceChanges{0};

}  // namespace

uint64_t ServiceChanges() { return g_serviceChanges.load(); }
void CountServiceChange() { ++g_serviceChanges; }

std::pair<size_t, size_t> WindowRange(size_t count, const HttpQueryOptions* window) {
  if (window == nullptr) return {0, count};
  // Checked before the cast and the subtraction below: past this line skip fits size_t and count -
  // first cannot wrap.
  if (window->skip >= count) return {count, count};
  const size_t first = static_cast<size_t>(window->skip);
  // The minimum is taken over what remains, because first + top would overflow with the default
  // top of UINT64_MAX. With count 10, skip 8 and top 5 the result is {8, 10}.
  return {first, first + static_cast<size_t>(std::min<uint64_t>(count - first, window->top))};
}

// A class that overrides one of these three must also name the method in GetAllowedMethods;
// nothing ties the two together.
Json RedfishObject::Patch(const HttpContextPtr&, const Json&) { throw Http::MethodNotAllowed(); }
Json RedfishObject::Post(const HttpContextPtr&, const Json&) { throw Http::MethodNotAllowed(); }
Json RedfishObject::Delete(const HttpContextPtr&, const Json&) { throw Http::MethodNotAllowed(); }
std::shared_ptr<RedfishObject> RedfishObject::Navigate(const std::string&) { return {}; }
std::shared_ptr<ResourceController> RedfishObject::Route(const HttpContextPtr&, const std::string&) { return {}; }
void RedfishObject::Update(bool) {}

Json RedfishEntity::Get(const HttpContextPtr& context, const HttpQueryOptions*) {
  Update(false);
  return Serialize(context);
}

Json RedfishEntity::Serialize(const HttpContextPtr&) {
  const std::string type = GetOdataType();
  Json body = MakeJsonObject();
  body["@odata.type"] = "#" + type;
  const size_t last = type.rfind('.');
  // Drops the version between the first and last dot: "ServiceRoot.v1_6_0.ServiceRoot" gives
  // "ServiceRoot.ServiceRoot". With a single dot both searches meet and the type stays whole.
  body["@odata.context"] =
      "/redfish/v1/$metadata#" + (last == std::string::npos ? type : type.substr(0, type.find('.')) + type.substr(last));
  body["@odata.id"] = GetOdataId();
  return body;
}

// The caller must hold mutex_, which is not recursive. The counter keeps tags distinct when two
// renewals fall within the same second.
void ModifyState::Renew() {
  ++counter_;
  timestamp_ = static_cast<int32_t>(time(nullptr));
  dirty_ = false;
}

void ModifyState::SetModifyFlag(bool now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (now)
    Renew();
  else
    dirty_ = true;
}

bool ModifyState::GetModifyFlag() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dirty_;
}

std::string ModifyState::GetETag(bool weak) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Changes marked since the last read collapse into one renewal here. dirty_ starts out true, so
  // a new resource gets its time stamp at its first read.
  if (dirty_) Renew();
  return std::string(weak ? "W/" : "") + "\"" + std::to_string(timestamp_) + std::to_string(counter_) + "\"";
}

Json RedfishResource::Serialize(const HttpContextPtr& context) {
  Json body = RedfishEntity::Serialize(context);
  if (!IsCollection()) body["Id"] = Id;
  body["Name"] = Name;
  body["Description"] = Description;
  // Fetched once, so that body and header agree even if a change is marked in between.
  const std::string etag = GetETag();
  body["@odata.etag"] = etag;
  if (context) context->response.headers.Set("ETag", etag);
  return body;
}

std::string RedfishReferenceableObject::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> owner = owner_.lock();
  const std::string base = owner ? owner->GetOdataId() : std::string();
  // An empty base is passed on, as a bare "#/Fans/0" would point nowhere.
  return base.empty() ? base : base + "#/" + GetArrayName() + "/" + Id;
}

Json RedfishReferenceableObject::Serialize(const HttpContextPtr& context) {
  Json body = RedfishEntity::Serialize(context);
  body["MemberId"] = Id;
  return body;
}

// Unlike an entity, a complex is not refreshed before it is serialized.
Json RedfishComplex::Get(const HttpContextPtr& context, const HttpQueryOptions*) { return Serialize(context); }

Json RedfishComplex::Serialize(const HttpContextPtr&) { return MakeJsonObject(); }

Json RedfishComplex::SerializeTyped(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["@odata.type"] = "#" + GetOdataType();
  return body;
}

void RedfishOem::Register(const std::string& ns, std::shared_ptr<RedfishObject> object) {
  // Registering a namespace again replaces its earlier object.
  entries_[ns] = std::move(object);
}

std::shared_ptr<RedfishObject> RedfishOem::Find(const std::string& ns) const {
  auto it = entries_.find(ns);
  return it == entries_.end() ? nullptr : it->second;
}

Json RedfishOem::Serialize(const HttpContextPtr& context) {
  Json body = MakeJsonObject();
  for (const auto& [ns, object] : entries_) body[ns] = GetObjectJson(object, context);
  return body;
}

Json MakeJsonObject() { return Json::Object(); }

Json GetOdataReference(const std::shared_ptr<RedfishEntity>& object) {
  if (!object) return Json();
  Json ref = MakeJsonObject();
  ref["@odata.id"] = object->GetOdataId();
  return ref;
}

Json GetOdataReferenceWeak(const std::weak_ptr<RedfishEntity>& object) { return GetOdataReference(object.lock()); }

std::string OdataIdBelow(const std::weak_ptr<RedfishEntity>& parent, const std::string& infix, const std::string& id) {
  const std::shared_ptr<RedfishEntity> owner = parent.lock();
  return owner ? owner->GetOdataId() + infix + id : id;
}

Json GetObjectJson(const std::shared_ptr<RedfishObject>& object, const HttpContextPtr& context) {
  // Goes through Get, so an embedded entity is refreshed as if it had been requested itself.
  return object ? object->Get(context, nullptr) : Json();
}

Json GetObjectExcerpt(const std::shared_ptr<RedfishObject>& object, const HttpContextPtr& context) {
  return object ? object->GetExcerpt(context) : Json();
}

Json GetObjectExcerptWeak(const std::weak_ptr<RedfishObject>& object, const HttpContextPtr& context) {
  return GetObjectExcerpt(object.lock(), context);
}

Json StringsToJsonArray(const std::vector<std::string>& texts) {
  Json a = Json::Array();
  for (const std::string& t : texts) a.push_back(t);
  return a;
}

std::shared_ptr<RedfishObject> EmbeddedObject(RedfishObject& owner, RedfishObject& member) {
  // The aliasing constructor shares the owner's reference count while pointing at the member.
  // weak_from_this is used because shared_from_this would throw for an owner that no shared
  // pointer holds.
  if (std::shared_ptr<RedfishObject> self = owner.weak_from_this().lock()) return std::shared_ptr<RedfishObject>(self, &member);
  // The empty deleter keeps the member, which is part of its owner, from being freed; here the
  // caller must keep the owner alive.
  return std::shared_ptr<RedfishObject>(&member, [](RedfishObject*) {});
}

Json PatchWithoutProperties(RedfishObject& resource, const HttpContextPtr& context, const Json& body) {
  if (!body.is_object()) throw Http::BadRequest();
  // Only the first property is reported; the size check also guarantees that front() has an
  // element.
  if (body.size() != 0) throw Http::PropertyNotWritable(body.members().front().first);
  return resource.Get(context);
}

// The result refers into `value`, so the request body must outlive it; the same holds for
// PatchText.
const Json& PatchObject(const Json& value, const std::string& property) {
  if (!value.is_object()) throw Http::PropertyValueTypeError(property, value);
  return value;
}

const std::string& PatchText(const Json& value, const std::string& property) {
  if (!value.is_string()) throw Http::PropertyValueTypeError(property, value);
  return value.as_string();
}

double PatchNumber(const Json& value, const std::string& property) {
  if (!value.is_number()) throw Http::PropertyValueTypeError(property, value);
  return value.as_double();
}

bool PatchBool(const Json& value, const std::string& property) {
  if (!value.is_bool()) throw Http::PropertyValueTypeError(property, value);
  return value.as_bool();
}

std::shared_ptr<RedfishObject> FindObject(const HttpContextPtr& context, const std::string& uri) {
  if (!context || context->service == nullptr) return {};
  return context->service->FindObject(uri);
}

int StringToEnum(const std::string& text, const char* const* names) {
  // The table must end with a null pointer, the loop's only bound. Matching is case-sensitive, and
  // a repeated name yields its first index.
  for (int i = 0; names[i] != nullptr; ++i)
    if (text == names[i]) return i;
  throw Http::BadRequest();
}

std::string SchemaFileOf(const std::string& odataType) {
  const size_t last = odataType.rfind('.');
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  if (last == std::string::npos || odataType.rfind("Quenda", 0) == 0) return "";
  return odataType.substr(0, last) + ".json";
}
