// The file layer of the store's connections: SQLite's "unix" layer, with
// every call passed through unchanged but one. At the start of each read
// transaction that follows another connection's commit, SQLite asks for the
// whole memory map of the database file to be dropped; under writes that
// is nearly every read, and each drop costs an munmap (which interrupts
// every thread of the server to flush its address cache) and then a page
// fault for every page the next read touches. Here the map is kept when
// the file still has the size it had when the map was made, and dropped
// otherwise: when the file shrank (a mapped page past its end would fault)
// or grew (so that the new pages are mapped again). It is dropped all the
// same once in every kMapKeptAtMost + 1 requests, so that under writes a
// connection's map holds the pages it read lately, as SQLite's own drops
// left it, not every page it ever read: Linux counts a mapped page once for
// each connection that maps it, and nine kept maps of a file took the
// server's resident size to several times the file's.
//
// Why a kept map reads the same bytes as a fresh one:
//  - it is a shared map of the file, so it shows the file's current bytes
//    as a read of the file would (the kernel keeps one copy of each page);
//  - SQLite takes a page from the map only when the log holds no frame of
//    it for the reader's snapshot, and a checkpoint writes into the file
//    only frames that every open reader already takes from the log;
//  - the store never vacuums and its files have auto_vacuum off, so the
//    file does not shrink in normal work; if it ever does, the size check
//    drops the map.
//
// For its log files alone, the layer also makes the writes of a commit in one
// call: SQLite writes each frame's 24-byte header and its page apart, six
// writes for a commit of three pages, each of which costs the file system
// more than the bytes do (a page at an unaligned offset touches two). A
// write that continues the one before is held, and what is held is written
// with the page of a commit frame (the frame whose header gives the size of
// the database, nonzero only in a transaction's last frame), before any
// other call on the file that could see or reorder the bytes (a read, a
// write elsewhere, a sync, a truncation, a size, a lock, a file control, a
// close), before the connection gives up a lock of the shared index (its
// write lock among them), and when more than kLogHeldAtMost bytes would be
// held. A write that fails returns its error from the call that made it;
// nothing held is lost without one.
//
// Once a commit's frames are written, their writeback to the disk is started
// (sync_file_range, through a descriptor of the log that the layer opens for
// it, as SQLite's own is out of reach): the disk then takes them while SQLite
// ends the commit and the store asks for the log's sync, which waits for
// less. Starting a writeback promises nothing; only that sync makes a commit
// durable, and its errors are its own.
//
// Threads: any; each file is used by one connection at a time, as SQLite
// uses it.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace varnik::server {

// Requests to drop a map kept one after another before one is passed on:
// reads under writes then pay for one drop in 65 instead of one each.
constexpr int kMapKeptAtMost = 64;

// Bytes of a log's writes held at most before they are written: more than
// a commit of the store's usually takes, and below the 128 KiB that SQLite's
// unix layer takes in one write.
constexpr int kLogHeldAtMost = 64 << 10;

// The layer's name for sqlite3_open_v2; it is registered on the first call
// (never as the default). Null when SQLite has no "unix" layer to wrap: the
// default layer is then used.
const char* KeptMapVfsName();

// What became of the requests to drop the map of one connection's main
// file: kept, or passed on (the map then made again on the next read).
struct MapDrops {
  int64_t kept = 0;
  int64_t passed = 0;
};
// Of db's main file; zeros when it was not opened through the layer. Call
// it on the thread that uses db, or while nobody does.
MapDrops MapDropsOf(sqlite3* db);

// Writes asked of one connection's log, and the calls that made them.
struct LogWrites {
  int64_t asked = 0;
  int64_t made = 0;
  int64_t writebacks = 0;  // commits whose writeback was started as they were written
};
// Of db's log; zeros when it has none open or it was not opened through the
// layer. The same threads as for MapDropsOf.
LogWrites LogWritesOf(sqlite3* db);

}  // namespace varnik::server
