// The constants both ends of the wire protocol (varnik.proto) must agree on,
// written once: the server and the client interface include this header.
// Plain values only, no protobuf, so that the client interface's public
// status header can build on it.
#pragma once

#include <cstdint>

namespace varnik::wire {

// Request metadata key that carries the session token on every call after
// Login.
inline constexpr const char* kSessionMetadataKey = "varnik-session";

// Metadata key of a Notices call whose client takes several notices in one
// message (Notice.following); its value does not matter.
inline constexpr const char* kNoticeBatchMetadataKey = "varnik-notice-batch";

// LoginReply.restriction_code of a query-only (read-only) account ("QEU").
// A server that lets nobody write restricts every session with code 0.
inline constexpr uint32_t kRestrictionQueryOnly = 0x514555;

// The most keys one GetObjects call may name; the server refuses more.
inline constexpr int kMaxKeysPerRead = 4096;

}  // namespace varnik::wire

// Status codes: ErrorInfo.code on the wire, and the client interface's
// VORNSTATUS (vorn/VORNStatus.h gives their texts). Failures are negative
// 32-bit values.
typedef int32_t VORNSTATUS;

#define VORN_CODE(x) static_cast<VORNSTATUS>(static_cast<uint32_t>(x))

constexpr VORNSTATUS VORN_S_OK = 0;
constexpr VORNSTATUS VORN_E_FAIL = VORN_CODE(0x80004005);
constexpr VORNSTATUS VORN_E_INVALIDARG = VORN_CODE(0x80070057);
constexpr VORNSTATUS VORN_E_ACCESS_DENIED = VORN_CODE(0x80070005);  // login refused, bad token
constexpr VORNSTATUS VORN_E_QUERY_SYNTAX = VORN_CODE(0x800415D5);
constexpr VORNSTATUS VORN_E_NO_TABLE = VORN_CODE(0x80041605);
constexpr VORNSTATUS VORN_E_NO_OBJECT = VORN_CODE(0x80041606);
constexpr VORNSTATUS VORN_E_OBJECT_EXISTS = VORN_CODE(0x80041607);
constexpr VORNSTATUS VORN_E_NO_NAME = VORN_CODE(0x80041608);
constexpr VORNSTATUS VORN_E_NO_FIELD = VORN_CODE(0x80041610);
constexpr VORNSTATUS VORN_E_TYPE_MISMATCH = VORN_CODE(0x80041611);
constexpr VORNSTATUS VORN_E_OUT_OF_RANGE = VORN_CODE(0x80041612);
constexpr VORNSTATUS VORN_E_NO_VALUE = VORN_CODE(0x80041613);
constexpr VORNSTATUS VORN_E_INDEX = VORN_CODE(0x80041614);
constexpr VORNSTATUS VORN_E_NOT_FOUND = VORN_CODE(0x80041615);
constexpr VORNSTATUS VORN_E_INVALID_OBJECT = VORN_CODE(0x80041616);  // refused by validation
constexpr VORNSTATUS VORN_E_TOO_LARGE = VORN_CODE(0x80041617);
constexpr VORNSTATUS VORN_E_NO_CLASS = VORN_CODE(0x8004161E);
constexpr VORNSTATUS VORN_E_LOCKED = VORN_CODE(0x80041620);      // held by another session
constexpr VORNSTATUS VORN_E_NOT_LOCKED = VORN_CODE(0x80041621);  // release of a lock not held
constexpr VORNSTATUS VORN_E_READ_ONLY = VORN_CODE(0x80041622);
constexpr VORNSTATUS VORN_E_CHANGED = VORN_CODE(0x80041623);  // not the version the write expected
// A field read or a write of a copy listed without its body.
constexpr VORNSTATUS VORN_E_NO_BODY = VORN_CODE(0x80041626);
constexpr VORNSTATUS VORN_E_NOT_CONNECTED = VORN_CODE(0x80041630);  // no server, or connection lost
constexpr VORNSTATUS VORN_E_SESSION = VORN_CODE(0x80041631);        // session ended or unknown
constexpr VORNSTATUS VORN_E_TIMEOUT = VORN_CODE(0x80041632);
constexpr VORNSTATUS VORN_E_TLS = VORN_CODE(0x80041633);
constexpr VORNSTATUS VORN_E_DB_IN_USE =
    VORN_CODE(0x80041634);  // local database locked by another process

#undef VORN_CODE
