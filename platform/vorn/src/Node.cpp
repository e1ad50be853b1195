/*
 * Converts protobuf values into a tree of object and container nodes and back, and copies such
 * trees. Decoding checks each value against the schema and recurses from DecodeValue through
 * DecodeOwned and DecodeFields, stopping at the first error; encoding walks the tree the same way
 * without checks. Nodes and slots point at ClassInfo and FieldInfo entries instead of copying
 * them, so the schema must outlive every tree built from it.
 */
#include "Node.h"

#include "Schema.h"

namespace varnik::vorn {

namespace v1 = varnik::v1;

// Both container kinds share one variant alternative, so the node's ordered flag tells them apart;
// a null container pointer counts as unordered. For all other values the variant's index is itself
// the type number, so the order of the alternatives must match tagVORN_VALUE_TYPE.
tagVORN_VALUE_TYPE TypeOf(const ValueData& value) {
  if (auto* cntr = std::get_if<std::shared_ptr<CntrNode>>(&value)) {
    return (*cntr && (*cntr)->ordered) ? VORN_VT_ORDERED : VORN_VT_CONTAINER;
  }
  return static_cast<tagVORN_VALUE_TYPE>(value.index());
}

// The alternatives must match too: an int32_t 5 and an int64_t 5 are different values. Two empty
// owned values are equal, since both pointers are null.
bool SameValue(const ValueData& a, const ValueData& b) {
  // std::variant's == compares shared_ptr by address: identity for owned
  // objects and containers, content for everything else.
  return a == b;
}

// Compares FieldInfo addresses, so the field must come from the same schema as the node. Null
// means that the node has no slot for it. The pointer is into the vector and is invalid once slots
// are added.
FieldSlot* ObjNode::Find(const FieldInfo* field) {
  for (FieldSlot& slot : fields) {
    if (slot.field == field) return &slot;
  }
  return nullptr;
}

namespace {

VORNSTATUS DecodeFields(const google::protobuf::RepeatedPtrField<v1::FieldValue>& in,
                        const ClassInfo& cls, const SchemaIndex& schema,
                        std::vector<FieldSlot>* out) {
  out->reserve(in.size());
  for (const v1::FieldValue& fv : in) {
    const FieldInfo* field = cls.Find(fv.field());
    // One unknown field name fails the whole object. Slots decoded before it stay in *out, so
    // callers must drop the result on failure.
    if (!field) return VORN_E_NO_FIELD;
    FieldSlot slot{field, {}};
    VORNSTATUS st = DecodeValue(fv.value(), *field, false, schema, &slot.value);
    if (st != VORN_S_OK) return st;
    out->push_back(std::move(slot));
  }
  return VORN_S_OK;
}

VORNSTATUS DecodeOwned(const v1::OwnedObject& in, const SchemaIndex& schema, ValueData* out) {
  // This is the form EncodeValue gives a null owned pointer, so an empty field survives the round
  // trip. An object that names its class but has no fields is not empty and gets a node.
  if (in.class_name().empty() && in.fields_size() == 0) {
    *out = std::shared_ptr<ObjNode>();  // an empty owned field
    return VORN_S_OK;
  }
  const ClassInfo* cls = schema.FindClass(in.class_name());
  if (!cls) return VORN_E_NO_CLASS;
  auto node = std::make_shared<ObjNode>();
  node->name = in.name();
  node->cls = cls;
  VORNSTATUS st = DecodeFields(in.fields(), *cls, schema, &node->fields);
  if (st != VORN_S_OK) return st;
  *out = std::move(node);
  return VORN_S_OK;
}

}  // namespace

// With element false the value must have the field's own type; with element true it must have the
// type of one element. For a container of strings, the outer call expects a container and the call
// for each element expects a string.
VORNSTATUS DecodeValue(const v1::Value& in, const FieldInfo& field, bool element,
                       const SchemaIndex& schema, ValueData* out) {
  tagVORN_VALUE_TYPE want = element ? ValueTypeOfField(field.fieldType) : field.valueType;
  // The comparison works because the protobuf field numbers of the value kinds equal the
  // tagVORN_VALUE_TYPE numbers. Renumbering either side breaks decoding.
  if (static_cast<int>(in.kind_case()) != want) return VORN_E_TYPE_MISMATCH;
  switch (in.kind_case()) {
    case v1::Value::kStr:
      *out = in.str();
      break;
    case v1::Value::kBoolean:
      *out = in.boolean();
      break;
    case v1::Value::kNumber:
      *out = in.number();
      break;
    case v1::Value::kUnumber:
      *out = in.unumber();
      break;
    case v1::Value::kNumber64:
      *out = in.number64();
      break;
    case v1::Value::kUnumber64:
      *out = in.unumber64();
      break;
    case v1::Value::kOwned:
      return DecodeOwned(in.owned(), schema, out);
    case v1::Value::kReference:
      *out = RefValue{in.reference().table(), in.reference().name()};
      break;
    case v1::Value::kContainer:
    case v1::Value::kOrdered: {
      const v1::Container& c =
          in.kind_case() == v1::Value::kOrdered ? in.ordered() : in.container();
      auto node = std::make_shared<CntrNode>();
      node->elementType = field.fieldType;
      node->ordered = in.kind_case() == v1::Value::kOrdered;
      // Sized up front so that each element is decoded in place. The node reaches *out only after
      // the last element succeeds, so a bad element leaves no partial container there.
      node->elements.resize(c.elements_size());
      for (int i = 0; i < c.elements_size(); ++i) {
        VORNSTATUS st = DecodeValue(c.elements(i), field, true, schema, &node->elements[i]);
        if (st != VORN_S_OK) return st;
      }
      *out = std::move(node);
      break;
    }
    // A value with no kind set ends here if the type check let it through.
    default:
      return VORN_E_TYPE_MISMATCH;
  }
  return VORN_S_OK;
}

void EncodeFields(const std::vector<FieldSlot>& fields,
                  google::protobuf::RepeatedPtrField<v1::FieldValue>* out) {
  out->Reserve(static_cast<int>(fields.size()));
  for (const FieldSlot& slot : fields) {
    v1::FieldValue* fv = out->Add();
    fv->set_field(slot.field->name);
    EncodeValue(slot.value, fv->mutable_value());
  }
}

void EncodeValue(const ValueData& value, v1::Value* out) {
  struct Visitor {
    v1::Value* out;
    // Leaves the message with no kind set.
    void operator()(std::monostate) const {}
    void operator()(const std::string& s) const { out->set_str(s); }
    void operator()(bool b) const { out->set_boolean(b); }
    void operator()(int32_t n) const { out->set_number(n); }
    void operator()(uint32_t n) const { out->set_unumber(n); }
    void operator()(int64_t n) const { out->set_number64(n); }
    void operator()(uint64_t n) const { out->set_unumber64(n); }
    void operator()(const RefValue& r) const {
      out->mutable_reference()->set_table(r.table);
      out->mutable_reference()->set_name(r.name);
    }
    void operator()(const std::shared_ptr<ObjNode>& obj) const {
      // mutable_owned must run before the null test: it selects the owned kind, and without it an
      // empty field would go out as a value of no kind.
      v1::OwnedObject* owned = out->mutable_owned();
      if (!obj) return;  // empty owned field: an OwnedObject without class
      owned->set_name(obj->name);
      if (obj->cls) owned->set_class_name(obj->cls->name);
      EncodeFields(obj->fields, owned->mutable_fields());
    }
    void operator()(const std::shared_ptr<CntrNode>& cntr) const {
      // The pointer must not be null here, unlike an owned object's. Asking for the mutable
      // message sets the kind, so a container without elements is still sent as a container.
      v1::Container* c = cntr->ordered ? out->mutable_ordered() : out->mutable_container();
      c->mutable_elements()->Reserve(static_cast<int>(cntr->elements.size()));
      for (const ValueData& e : cntr->elements) EncodeValue(e, c->add_elements());
    }
  };
  std::visit(Visitor{out}, value);
}

std::shared_ptr<ObjNode> NewObjNode(const ClassInfo* cls) {
  auto node = std::make_shared<ObjNode>();
  node->cls = cls;
  return node;
}

// Copying the variant alone would share the nodes, and a change through one tree would show in the
// other. Owned objects and containers are therefore rebuilt at every level, and a null owned
// pointer stays null.
ValueData DeepCopy(const ValueData& value) {
  if (auto* obj = std::get_if<std::shared_ptr<ObjNode>>(&value)) {
    return *obj ? DeepCopy(**obj) : std::shared_ptr<ObjNode>();
  }
  if (auto* cntr = std::get_if<std::shared_ptr<CntrNode>>(&value)) {
    auto copy = std::make_shared<CntrNode>();
    copy->elementType = (*cntr)->elementType;
    copy->ordered = (*cntr)->ordered;
    copy->elements.reserve((*cntr)->elements.size());
    for (const ValueData& e : (*cntr)->elements) copy->elements.push_back(DeepCopy(e));
    return copy;
  }
  return value;
}

// Copies the name, class and decoded slots, but not an encoded body. A node whose body is still
// undecoded must be decoded first, or its copy has no fields.
std::shared_ptr<ObjNode> DeepCopy(const ObjNode& node) {
  auto copy = std::make_shared<ObjNode>();
  copy->name = node.name;
  copy->cls = node.cls;
  copy->fields.reserve(node.fields.size());
  for (const FieldSlot& slot : node.fields) {
    copy->fields.push_back({slot.field, DeepCopy(slot.value)});
  }
  return copy;
}

}  // namespace varnik::vorn
