/*
 * Turns the saved queries into archive bytes and back. Reading moves one CReader through the
 * array: ReadTag decides for each counted slot whether a record follows, ReadBody fills it, and
 * CClassIndex keeps the numbering that class references depend on. The first fault sticks in the
 * reader, so later reads yield zeros or empty texts and the callers test for it at few places.
 * Writing needs no such state, because the class is named once, in front of the first record.
 * ReadBody and WriteBody must keep the same field order and widths, or every later field is
 * misread.
 */
#include "queries/QueryArchive.h"

#include <QtEndian>
#include <cstring>
#include <optional>

namespace {

const char kClassName[] = "CQueryData";
constexpr uint16_t kSchema = 0x35;
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTagBit = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;

// The 32 characters that Windows-1252 puts at 0x80-0x9F. The five bytes it
// leaves undefined read as the control character of the same number, so
// every byte reads as some character and writes back as itself.
constexpr char16_t kHighHalf[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(const char* data, qsizetype size) {
  QString text(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    // Byte 0x93, for example, takes entry 0x13 of the table and becomes U+201C; a byte outside
    // 0x80-0x9F already equals its character number.
    text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(kHighHalf[byte - 0x80]) : QChar(byte);
  }
  return text;
}

// Inverse of FromCp1252. U+0080 has no byte of its own, since 0x80 stands for U+20AC, so it yields
// nullopt.
std::optional<char> ToCp1252(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i)
    if (kHighHalf[i] == u) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

// All or nothing: a single character without a byte gives nullopt, and WriteText then stores the
// whole text as UTF-16.
std::optional<QByteArray> EncodeCp1252(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) {
    const std::optional<char> byte = ToCp1252(c);
    if (!byte) return std::nullopt;
    bytes.append(*byte);
  }
  return bytes;
}

// Reads little-endian values; every read checks what is left and a fault
// stops all further reads.
class CReader {
 public:
  // Keeps a reference, not a copy, so the array must outlive the reader.
  explicit CReader(const QByteArray& bytes) : m_bytes(bytes) {}

  bool Ok() const { return m_strFault.isEmpty(); }
  const QString& Fault() const { return m_strFault; }
  void Fail(const QString& why) {
    // The first reason is kept, because the failures after it are mere consequences.
    if (Ok()) m_strFault = why;
  }
  qsizetype Left() const { return m_bytes.size() - m_nPos; }

  template <typename T>
  T Read() {
    T value{};
    if (!Ok() || Left() < static_cast<qsizetype>(sizeof(T))) {
      Fail(QStringLiteral("the file ends early"));
      return value;
    }
    // Copied rather than cast, since the position need not be aligned for T.
    std::memcpy(&value, m_bytes.constData() + m_nPos, sizeof(T));
    m_nPos += sizeof(T);
    return qFromLittleEndian(value);
  }
  // Returns a pointer into the array itself, or null on a fault; a size of 0 is allowed and moves
  // nothing.
  const char* Take(qsizetype size) {
    if (!Ok() || size < 0 || Left() < size) {
      Fail(QStringLiteral("a length runs past the end of the file"));
      return nullptr;
    }
    const char* data = m_bytes.constData() + m_nPos;
    m_nPos += size;
    return data;
  }

 private:
  const QByteArray& m_bytes;
  qsizetype m_nPos = 0;
  QString m_strFault;
};

// The length form of a text; sets bWide on the UTF-16 marker.
qint64 ReadLength(CReader& in, bool& bWide) {
  bWide = false;
  // The byte 05 gives 5; FF 2C 01 gives 300; FF FE FF 03 sets bWide, goes round again and gives 3.
  // A failed read returns 0, which counts as a short length and ends the loop, so the caller must
  // test Ok() before using the result.
  for (;;) {
    const uint8_t small = in.Read<uint8_t>();
    if (small < 0xFF) return small;
    const uint16_t middle = in.Read<uint16_t>();
    if (middle == 0xFFFE && !bWide) {
      bWide = true;
      continue;
    }
    if (middle < 0xFFFE) return middle;
    // A second marker is refused here, so the loop runs at most twice.
    if (middle == 0xFFFE) {
      in.Fail(QStringLiteral("a text length is malformed"));
      return 0;
    }
    return in.Read<uint32_t>();
  }
}

QString ReadText(CReader& in) {
  bool bWide = false;
  const qint64 length = ReadLength(in, bWide);
  if (!in.Ok()) return {};
  // Checked before the text is allocated, so a damaged length cannot ask for gigabytes. The length
  // counts characters, or 16-bit units when wide; it comes from at most 32 bits, so doubling it
  // cannot overflow qint64.
  if (length > in.Left() || (bWide && length * 2 > in.Left())) {
    in.Fail(QStringLiteral("a text length runs past the end of the file"));
    return {};
  }
  if (!bWide) {
    const char* data = in.Take(length);
    return data ? FromCp1252(data, length) : QString();
  }
  const char* data = in.Take(length * 2);
  if (!data) return {};
  QString text(length, Qt::Uninitialized);
  for (qint64 i = 0; i < length; ++i) text[i] = QChar(qFromLittleEndian<uint16_t>(data + 2 * i));
  return text;
}

COleDateTime ReadDate(CReader& in) {
  COleDateTime date;
  date.m_nStatus = in.Read<int32_t>();
  date.m_dDays = in.Read<double>();
  return date;
}

void ReadBody(CReader& in, CQueryData& record) {
  record.m_strName = ReadText(in);
  record.m_strTableName = ReadText(in);
  record.m_strObjectName = ReadText(in);
  record.m_strAdministrator = ReadText(in);
  record.m_strGuiClient = ReadText(in);
  record.m_dtModifiedBefore = ReadDate(in);
  record.m_dtModifiedAfter = ReadDate(in);
  record.m_bModifiedBefore = in.Read<int32_t>();
  record.m_bModifiedAfter = in.Read<int32_t>();
  record.m_strQuery = ReadText(in);
}

// The archive numbers its entries from 1, classes and objects alike; a
// class reference names the index its class received.
struct CClassIndex {
  uint32_t nNextIndex = 1;
  // A list, because each new-class tag that is accepted adds an index, even for a class already
  // named.
  std::vector<uint32_t> queryClassIndices;
  bool Knows(uint32_t index) const {
    for (uint32_t known : queryClassIndices)
      if (known == index) return true;
    return false;
  }
};

// Reads one object tag; true when a record body follows.
bool ReadTag(CReader& in, CClassIndex& classes) {
  const uint16_t tag = in.Read<uint16_t>();
  if (!in.Ok() || tag == kNullTag) return false;
  if (tag == kNewClassTag) {
    const uint16_t schema = in.Read<uint16_t>();
    const uint16_t nameLength = in.Read<uint16_t>();
    const char* name = in.Take(nameLength);
    if (!name) return false;
    if (QByteArray(name, nameLength) != kClassName) {
      in.Fail(QStringLiteral("the file holds another class"));
      return false;
    }
    if (schema != kSchema) {
      in.Fail(QStringLiteral("the file holds another schema"));
      return false;
    }
    // The class takes its number before its object does: with one class tag in front, the class is
    // 1, the first record 2 and the second 3.
    classes.queryClassIndices.push_back(classes.nNextIndex++);
  } else if ((tag & kClassTagBit) && tag != (kClassTagBit | kBigObjectTag)) {
    // Clearing the top bit leaves the index, so 0x8001 asks for entry 1. An object's number is not
    // in the list and is refused.
    if (!classes.Knows(tag & ~kClassTagBit)) {
      in.Fail(QStringLiteral("a record refers to an unknown class"));
      return false;
    }
  } else {
    // References to earlier objects and the long tags are never written.
    in.Fail(QStringLiteral("a record has a tag this program does not write"));
    return false;
  }
  ++classes.nNextIndex;  // the object's own entry
  return true;
}

void WriteLength(QByteArray& out, qint64 length) {
  auto put = [&out](auto value) {
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  // 0xFF cannot be a one-byte length because it announces the longer forms, so 255 is written as
  // FF FF 00. In the same way 0xFFFE would read as the UTF-16 marker, so 65534 already takes the
  // seven-byte form.
  if (length < 0xFF) {
    put(static_cast<uint8_t>(length));
  } else if (length < 0xFFFE) {
    put(static_cast<uint8_t>(0xFF));
    put(static_cast<uint16_t>(length));
  } else {
    put(static_cast<uint8_t>(0xFF));
    put(static_cast<uint16_t>(0xFFFF));
    put(static_cast<uint32_t>(length));
  }
}

void WriteText(QByteArray& out, const QString& text) {
  // An empty text also takes this branch and becomes a single zero byte.
  if (const std::optional<QByteArray> bytes = EncodeCp1252(text)) {
    WriteLength(out, bytes->size());
    out.append(*bytes);
    return;
  }
  out.append(char(0xFF)).append(char(0xFE)).append(char(0xFF));
  // Counts UTF-16 units, not bytes; ReadText doubles it.
  WriteLength(out, text.size());
  for (QChar c : text) {
    const uint16_t unit = qToLittleEndian<uint16_t>(c.unicode());
    out.append(reinterpret_cast<const char*>(&unit), 2);
  }
}

template <typename T>
void WriteNumber(QByteArray& out, T value) {
  value = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void WriteBody(QByteArray& out, const CQueryData& record) {
  WriteText(out, record.m_strName);
  WriteText(out, record.m_strTableName);
  WriteText(out, record.m_strObjectName);
  WriteText(out, record.m_strAdministrator);
  WriteText(out, record.m_strGuiClient);
  for (const COleDateTime& date : {record.m_dtModifiedBefore, record.m_dtModifiedAfter}) {
    WriteNumber<int32_t>(out, date.m_nStatus);
    WriteNumber<double>(out, date.m_dDays);
  }
  WriteNumber<int32_t>(out, record.m_bModifiedBefore);
  WriteNumber<int32_t>(out, record.m_bModifiedAfter);
  WriteText(out, record.m_strQuery);
}

}  // namespace

CQueryArchiveRead ReadQueryArchive(const QByteArray& bytes) {
  CQueryArchiveRead result;
  CReader in(bytes);
  const int32_t count = in.Read<int32_t>();
  CClassIndex classes;
  for (int32_t i = 0; in.Ok() && i < count && i < kMaxQueryRecords; ++i) {
    // A null tag uses up one of the counted slots without giving a record. After a fault the loop
    // condition ends the run.
    if (!ReadTag(in, classes)) continue;
    auto record = std::make_unique<CQueryData>();
    ReadBody(in, *record);
    // A record cut off in the middle is dropped, while the complete ones before it stay.
    if (in.Ok()) result.records.push_back(std::move(record));
  }
  // An empty file is no saved list rather than a damaged one.
  if (!in.Ok() && !bytes.isEmpty()) {
    result.bComplete = false;
    result.strFault = in.Fault();
  }
  return result;
}

QByteArray WriteQueryArchive(const CQueryList& records) {
  QByteArray out;
  WriteNumber<int32_t>(out, static_cast<int32_t>(records.size()));
  bool bFirst = true;
  for (const auto& record : records) {
    if (bFirst) {
      WriteNumber<uint16_t>(out, kNewClassTag);
      WriteNumber<uint16_t>(out, kSchema);
      WriteNumber<uint16_t>(out, sizeof(kClassName) - 1);
      out.append(kClassName, sizeof(kClassName) - 1);
      bFirst = false;
    } else {
      // Entry 1 is the class because its tag precedes every object; writing anything numbered
      // before it would break this reference.
      WriteNumber<uint16_t>(out, kClassTagBit | 1);
    }
    WriteBody(out, *record);
  }
  return out;
}
