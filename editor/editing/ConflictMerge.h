// The three-way comparison behind the conflict view: an object as it was
// read, the user's changed copy of it, and the server's copy now, compared
// field by field, with the user's choice of "mine" or "theirs" for each
// field the two copies hold differently.
//
// Only top-level fields are compared; a container or an owned object is
// one value (compared and chosen whole). Values compare by their contents:
// references by table and name, owned objects by class, name and fields,
// unordered containers whatever the order of their elements.
//
// No windows; UI thread only (it reads the objects through the client
// interface).
#pragma once

#include <QString>
#include <vector>

#include "editing/FieldEditHistory.h"
#include "editing/ObjectHandle.h"
#include "vorn/VORNClient.h"

// A client-only copy of the object's top-level fields (containers and owned
// objects copied whole), of the object's class; null when it cannot be
// made.
ObjectHandle CopyObjectFields(HVORNDB db, HVORNOBJ object);

// One field that the user's copy and the server's copy hold differently.
struct CConflictField {
  QString strName;
  QString strRead;             // the value as it was read
  QString strMine;             // the user's value
  QString strTheirs;           // the server's value now
  bool bChangedHere = false;   // the user's value differs from the read one
  bool bChangedThere = false;  // the server's value differs from the read one
  bool BothChanged() const { return bChangedHere && bChangedThere; }
};

enum class EConflictChoice { kUnchosen, kMine, kTheirs };

class CConflictMerge {
 public:
  // read: the object as it was read (null: the user changed no field, so
  // the user's copy is the read state); mine: the user's copy; theirs: the
  // server's copy now. Keeps a reference to theirs.
  CConflictMerge(HVORNOBJ read, HVORNOBJ mine, HVORNOBJ theirs);

  // The differing fields: those both sides changed first, then the others,
  // each group in the class's field order.
  int Count() const { return static_cast<int>(m_fields.size()); }
  const CConflictField& Field(int i) const { return m_fields[i].info; }
  // Only the user changed it: "mine"; only the server: "theirs"; both: not
  // chosen until the user chooses.
  EConflictChoice Choice(int i) const { return m_fields[i].eChoice; }
  void Choose(int i, EConflictChoice eChoice) { m_fields[i].eChoice = eChoice; }
  // Every field has a choice.
  bool IsComplete() const;
  // Takes the choices made in an earlier merge of the same object for the
  // fields that ask the same again (same name, same two values).
  void KeepChoices(const CConflictMerge& earlier);

  // The server's copy compared with, and who wrote it, from where, when.
  HVORNOBJ Theirs() const { return m_hTheirs.get(); }
  uint64_t TheirsVersion() const { return m_nTheirsVersion; }
  const QString& Modifier() const { return m_strModifier; }
  const QString& ModifierHost() const { return m_strModifierHost; }
  int64_t ModificationTime() const { return m_tModified; }

  // Writes the user's value of every field chosen "mine" into target (the
  // server's copy, re-read); the other fields keep target's values.
  // REQUIRES: IsComplete().
  VORNSTATUS ApplyChoices(HVORNOBJ mine, HVORNOBJ target) const;

 private:
  struct Entry {
    CConflictField info;
    VornPtr<VORNFldHandle> hField;
    EConflictChoice eChoice = EConflictChoice::kUnchosen;
  };

  std::vector<Entry> m_fields;
  ObjectHandle m_hTheirs;
  uint64_t m_nTheirsVersion = 0;
  QString m_strModifier;
  QString m_strModifierHost;
  int64_t m_tModified = 0;
};
