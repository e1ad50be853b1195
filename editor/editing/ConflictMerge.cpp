/*
 * Compares copies of an object by turning their field values into text, and copies chosen fields
 * between objects. The constructor walks the fields of the user's copy, keeps those whose text
 * differs from the server's, and preselects a side where just one side changed. KeepChoices
 * carries over earlier answers, IsComplete tells when no field is left open, and ApplyChoices then
 * writes the fields chosen "mine" into the target. ValueText, OwnedText and ElementTexts call one
 * another, so nested values are compared by their contents and not by their handles.
 */
#include "editing/ConflictMerge.h"

#include <QStringList>
#include <algorithm>

namespace {

QString Utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// The fields of the object's class, inherited first.
std::vector<VornPtr<VORNFldHandle>> ClassFields(HVORNOBJ object) {
  std::vector<VornPtr<VORNFldHandle>> fields;
  HVORNCLASS cls = nullptr;
  HVORNITER iter = nullptr;
  if (VORNObjGetClass(object, &cls) >= 0 && VORNClassIterFields(cls, &iter) >= 0) {
    // The loop goes on while this call returns non-zero; a failed or null fetch ends it, and the
    // fields gathered so far are returned.
    while (VORNIterFldIsDone(iter)) {
      HVORNFLD field = nullptr;
      if (VORNIterFldGetNext(iter, &field) < 0 || !field) break;
      fields.emplace_back(field);
    }
  }
  VORNHandleRelease(iter);
  VORNHandleRelease(cls);
  return fields;
}

QString FieldName(HVORNFLD field) {
  const char* name = nullptr;
  return VORNFldGetName(field, &name) >= 0 ? Utf8(name) : QString();
}

QString ValueText(const tagVORN_FIELD_VALUE& value);
QString FieldText(HVORNOBJ object, HVORNFLD field);

// Quoting and escaping keep values apart in joined lists: one string holding a", "b cannot pass
// for the two strings a and b. Backslashes are doubled first, since otherwise those added before
// the quotes would be doubled too.
QString QuotedText(const char* text) {
  QString quoted = Utf8(text);
  quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ReferenceText(HVORNREF ref) {
  const char* table = nullptr;
  const char* name = nullptr;
  VORNRefGetTableName(ref, &table);
  VORNRefGetObjectName(ref, &name);
  return QStringLiteral("%1 ('%2' table)").arg(Utf8(name), Utf8(table));
}

// Class, name and every field, so that equal texts mean equal objects.
QString OwnedText(HVORNOBJ object) {
  if (!object) return QStringLiteral("NULL");
  HVORNCLASS cls = nullptr;
  const char* className = nullptr;
  QString text;
  if (VORNObjGetClass(object, &cls) >= 0 && VORNClassGetName(cls, &className) >= 0)
    text = Utf8(className);
  // The class name is copied into text before the class handle it came from is released.
  VORNHandleRelease(cls);
  const char* name = nullptr;
  if (VORNObjGetName(object, &name) >= 0 && name && *name) text += QLatin1Char(' ') + Utf8(name);
  QStringList parts;
  for (const VornPtr<VORNFldHandle>& field : ClassFields(object))
    parts << FieldName(field.get()) + QStringLiteral(": ") + FieldText(object, field.get());
  return text + QStringLiteral(" {") + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

template <class Cntr>
QStringList ElementTexts(Cntr cntr, VORNSTATUS (*iterate)(Cntr, HVORNITER*),
                         int32_t (*isDone)(HVORNITER),
                         VORNSTATUS (*next)(HVORNITER, tagVORN_FIELD_VALUE*)) {
  QStringList texts;
  HVORNITER iter = nullptr;
  if (iterate(cntr, &iter) >= 0) {
    while (isDone(iter)) {
      tagVORN_FIELD_VALUE element{};
      if (next(iter, &element) < 0) break;
      texts << ValueText(element);
      VORNReleaseFieldValue(&element);
    }
  }
  VORNHandleRelease(iter);
  return texts;
}

QString ValueText(const tagVORN_FIELD_VALUE& value) {
  switch (value.type) {
    case VORN_VT_STRING:
      return QuotedText(value.u.str);
    case VORN_VT_BOOLEAN:
      return value.u.b ? QStringLiteral("true") : QStringLiteral("false");
    case VORN_VT_NUMBER:
      return QString::number(value.u.n);
    case VORN_VT_UNUMBER:
      return QString::number(value.u.un);
    case VORN_VT_NUMBER64:
      return QString::number(value.u.n64);
    case VORN_VT_UNUMBER64:
      return QString::number(value.u.un64);
    case VORN_VT_OWNED:
      return OwnedText(value.u.obj);
    case VORN_VT_REFERENCE:
      return ReferenceText(value.u.ref);
    case VORN_VT_CONTAINER: {
      // Unordered: the same elements in another order are the same value.
      QStringList texts = ElementTexts(value.u.cntr, &VORNCntrIterElements, &VORNIterCntrIsDone,
                                       &VORNIterCntrGetNext);
      // The texts are sorted as strings, so 9 and 10 show as {10, 9}; the order matters only in
      // that equal contents give equal texts.
      texts.sort();
      return QLatin1Char('{') + texts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case VORN_VT_ORDERED:
      return QLatin1Char('[') +
             ElementTexts(value.u.ocntr, &VORNOrderCntrIterElements, &VORNIterOrdCntrIsDone,
                          &VORNIterOrdCntrGetNext)
                 .join(QStringLiteral(", ")) +
             QLatin1Char(']');
  }
  // A value of no listed type gives a null text. An empty string value differs from it, because
  // QuotedText still puts two quotes around it.
  return {};
}

QString FieldText(HVORNOBJ object, HVORNFLD field) {
  tagVORN_FIELD_VALUE value{};
  QString text;
  if (VORNObjGetFieldValue(object, field, &value) >= 0) text = ValueText(value);
  VORNReleaseFieldValue(&value);
  return text;
}

// Reads and sets the value whole, so a container or owned object goes over as one value. The value
// is released whether or not the calls succeed, which is why it starts zeroed.
VORNSTATUS CopyField(HVORNOBJ from, HVORNOBJ to, HVORNFLD field) {
  tagVORN_FIELD_VALUE value{};
  VORNSTATUS status = VORNObjGetFieldValue(from, field, &value);
  if (status >= 0) status = VORNObjSetFieldValue(to, field, &value);
  VORNReleaseFieldValue(&value);
  return status;
}

}  // namespace

// Creates an object of the same class and copies the fields one by one. The object's name is not
// copied; CObjectsEditor::CreateAgain sets it on the copy afterwards.
ObjectHandle CopyObjectFields(HVORNDB db, HVORNOBJ object) {
  HVORNCLASS cls = nullptr;
  const char* className = nullptr;
  HVORNOBJ made = nullptr;
  if (VORNObjGetClass(object, &cls) >= 0 && VORNClassGetName(cls, &className) >= 0 && className)
    VORNDbSyncCreateObj(db, className, &made);
  VORNHandleRelease(cls);
  ObjectHandle copy(made);
  if (!copy) return copy;
  for (const VornPtr<VORNFldHandle>& field : ClassFields(object))
    if (CopyField(object, copy.get(), field.get()) < 0) return {};
  return copy;
}

CConflictMerge::CConflictMerge(HVORNOBJ read, HVORNOBJ mine, HVORNOBJ theirs) {
  // reset() takes over a reference, and the caller keeps its own, so one is added first.
  VORNHandleAddRef(theirs);
  m_hTheirs.reset(theirs);
  VORNObjGetVersion(theirs, &m_nTheirsVersion);
  VORNObjGetLastModificationTime(theirs, &m_tModified);
  const char* text = nullptr;
  if (VORNObjGetLastModifier(theirs, &text) >= 0) m_strModifier = Utf8(text);
  text = nullptr;
  if (VORNObjGetLastModifierHost(theirs, &text) >= 0) m_strModifierHost = Utf8(text);

  // One-sided fields wait here until the loop ends, so that the fields both sides changed come
  // first in m_fields while each group keeps the class's order.
  std::vector<Entry> oneSided;
  for (VornPtr<VORNFldHandle>& field : ClassFields(mine)) {
    Entry entry;
    entry.info.strName = FieldName(field.get());
    entry.info.strMine = FieldText(mine, field.get());
    entry.info.strTheirs = FieldText(theirs, field.get());
    // Both sides may have made the same change: with 1 read and 2 on both sides now, the field is
    // left out.
    if (entry.info.strMine == entry.info.strTheirs) continue;  // nothing to choose
    // Without a read copy the user's value stands for the read one, so the difference counts as
    // the server's change and "theirs" is preselected.
    entry.info.strRead = read ? FieldText(read, field.get()) : entry.info.strMine;
    entry.info.bChangedHere = entry.info.strMine != entry.info.strRead;
    entry.info.bChangedThere = entry.info.strTheirs != entry.info.strRead;
    // With 1 read, 2 here and 1 there, only bChangedHere is set and the choice is "mine". With 1
    // read, 2 here and 3 there, the choice stays open.
    if (!entry.info.BothChanged())
      entry.eChoice = entry.info.bChangedHere ? EConflictChoice::kMine : EConflictChoice::kTheirs;
    entry.hField = std::move(field);
    (entry.info.BothChanged() ? m_fields : oneSided).push_back(std::move(entry));
  }
  for (Entry& entry : oneSided) m_fields.push_back(std::move(entry));
}

// True as well when there are no differing fields, since there is then nothing to choose.
bool CConflictMerge::IsComplete() const {
  return std::none_of(m_fields.begin(), m_fields.end(), [](const Entry& entry) {
    return entry.eChoice == EConflictChoice::kUnchosen;
  });
}

void CConflictMerge::KeepChoices(const CConflictMerge& earlier) {
  for (Entry& entry : m_fields) {
    for (const Entry& before : earlier.m_fields) {
      const bool bSameQuestion = before.info.strName == entry.info.strName &&
                                 before.info.strMine == entry.info.strMine &&
                                 before.info.strTheirs == entry.info.strTheirs;
      // An earlier choice also replaces a preselected one, so a side the user switched by hand
      // stays switched. An earlier open field leaves the entry as it is.
      if (bSameQuestion && before.eChoice != EConflictChoice::kUnchosen)
        entry.eChoice = before.eChoice;
    }
  }
}

// Copies from the live user's object, not from the texts. It stops at the first failure with the
// earlier fields already written, so the target must then be dropped, as
// CObjectsEditor::SaveMerged does.
VORNSTATUS CConflictMerge::ApplyChoices(HVORNOBJ mine, HVORNOBJ target) const {
  for (const Entry& entry : m_fields) {
    if (entry.eChoice != EConflictChoice::kMine) continue;
    const VORNSTATUS status = CopyField(mine, target, entry.hField.get());
    if (status < 0) return status;
  }
  return VORN_S_OK;
}
