// The record behind one row of the field details list: one field of an
// object, one element of a container, or the heading of an ordered
// container's element; and its kinds, one per field type, which validate an
// entered text and store it into a value record.
//
// Ownership: a record holds one reference to m_hObj, owns m_hField and owns
// the payload of m_value; its destructor gives all three back. Whoever fills
// the members hands those references to the record (take a reference on an
// object you keep using). Records are not copyable.
// Threads: UI thread only, like every handle read from the database.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "rules/ValidValues.h"
#include "vorn/VORNClient.h"

class CFieldData {
 public:
  // No handles, value type 0, empty texts and list, m_nParent -1.
  CFieldData();
  CFieldData(const CFieldData&) = delete;
  CFieldData& operator=(const CFieldData&) = delete;

  // Fills m_arrValidValues from m_strValidValues: the text cut at each of
  // "{", ",", "}" and "~", empty pieces dropped, the rest kept as cut.
  virtual void ParseValidValues();
  // May text be stored in this field? REQUIRES: ParseValidValues has run
  // (the number kinds read their bounds from the list).
  virtual bool IsValidValue(const QString& text) const;
  // Stores text as the payload of *value, whose type the caller has set.
  // Whatever the record owned is freed first, so *value must be zeroed or
  // filled by the interface. The record then owns the payload (a string is
  // a malloc'ed copy, freed with VORNReleaseFieldValue). This kind stores
  // nothing.
  virtual void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const;
  virtual ~CFieldData();

  // Sets m_strType and m_strValue from m_value (nothing for a type outside
  // 1..10). An owned object gives m_strName its own name when m_strName is
  // empty; a reference shows "name ('table' table)", with an empty name
  // when it names no object.
  void FormatValue();

  HVORNOBJ m_hObj = nullptr;
  HVORNFLD m_hField = nullptr;
  tagVORN_FIELD_VALUE m_value{};
  QString m_strName;
  QString m_strType;
  QString m_strValue;
  QString m_strValidValues;
  QString m_strDefault;
  QString m_strDescription;
  int32_t m_nParent = -1;
  QStringList m_arrValidValues;

 protected:
  // Replaces what *value owns by nothing, keeping its type code.
  static void ClearPayload(tagVORN_FIELD_VALUE* value);
  // The bounds of m_arrValidValues (rules/ValidValues.h: items 0 and 1, when
  // made of digits alone).
  varnik::rules::Bounds GetBounds() const;
};

class CStringFieldData : public CFieldData {
 public:
  void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const override;
};

// Only "true" and "false" (exactly) are accepted.
class CBooleanFieldData : public CFieldData {
 public:
  // The list becomes exactly "true", "false", whatever the field says.
  void ParseValidValues() override;
  bool IsValidValue(const QString& text) const override;
  void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const override;
};

// The number kinds accept a whole decimal integer within their type's range
// and the field's bounds (rules/NumberText.h).
class CNumberFieldData : public CFieldData {
 public:
  bool IsValidValue(const QString& text) const override;
  void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const override;
};

// 0 .. 4294967295; a text with a sign is refused, "-0" too.
class CUNumberFieldData : public CFieldData {
 public:
  bool IsValidValue(const QString& text) const override;
  void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const override;
};

class CNumber64FieldData : public CFieldData {
 public:
  bool IsValidValue(const QString& text) const override;
  void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const override;
};

// 0 .. 18446744073709551615; a text with a sign is refused, "-0" too.
class CUNumber64FieldData : public CFieldData {
 public:
  bool IsValidValue(const QString& text) const override;
  void SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const override;
};

// A new record of the kind a field type calls for: string, number, unumber,
// number64, unumber64 and boolean their own kinds, everything else (owned
// objects, references, unknown codes) a plain CFieldData. No member is set.
std::unique_ptr<CFieldData> CreateFieldDataForType(int32_t fieldType);
// The same for the type that the field handle reports (a plain CFieldData
// when it reports none). The record does not take the field; set m_hField.
std::unique_ptr<CFieldData> CreateFieldData(HVORNFLD field);

// The "Default Value" text of a field from its default item and field type:
// empty for a null item (so a default of 0 or false shows nothing); "%s" for
// string, "%d" number, "%u" unumber, the 64-bit value the item points to for
// number64 and unumber64, "true" for boolean, the field's own text of the
// item for the reference kinds (field is used only there), empty otherwise.
QString FormatDefaultValue(HVORNFLD field, intptr_t item, int32_t fieldType);
// The same, asking the field for its default item and its field type.
QString GetDefaultValueText(HVORNFLD field);
