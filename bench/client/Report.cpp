/*
 * Prints the figures gathered in a Report to standard output as aligned text. PrintReport sets the
 * order of the sections and hands the figures that have a target to three helpers, which work out
 * a ratio and print it with a verdict. The raw SQLite figures and the encoded size are the
 * denominators, so they must not be zero. Nothing is returned: a missed target shows only in the
 * text.
 */
#include "Report.h"

#include <cstdio>

namespace varnik::bench {

namespace {

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

double Mb(int64_t bytes) { return bytes / 1048576.0; }

// A listing of 1.2 s against a raw read of 0.5 s prints 2.40x and ok; a ratio above 3 is MISSED.
void Listing(const char* what, const TransportFigures& t, double raw) {
  const double ratio = t.listing / raw;
  std::printf("%-34s %9.3f s %9.0f obj/s  %5.2fx raw (target <= 3x: %s)\n", what, t.listing,
              t.listedObjects / t.listing, ratio, Verdict(ratio <= 3));
}

void Saves(const char* what, const Rate& one, const Rate& eight, double raw) {
  const double ratio = eight.PerSecond() / raw;
  std::printf(
      "%-34s %9.0f /s (1 client)  %9.0f /s (8 clients)  8 clients = %.2f of raw"
      " (target >= 0.33: %s)\n",
      what, one.PerSecond(), eight.PerSecond(), ratio, Verdict(ratio >= 1.0 / 3));
}

void Memory(const char* what, const MemoryFigure& m, uint64_t encoded) {
  // The verdict rests on resident growth alone; heap and peak are shown beside it. With 150 MB
  // grown and 100 MB encoded the ratio is 1.50.
  const double ratio = m.rss / static_cast<double>(encoded);
  std::printf(
      "%-34s RSS +%7.1f MB (%5.2fx)  heap +%7.1f MB (%5.2fx)  VmHWM +%7.1f MB"
      "  (target <= 2x: %s)\n",
      what, Mb(m.rss), ratio, Mb(m.heap), m.heap / static_cast<double>(encoded), Mb(m.peak),
      Verdict(ratio <= 2));
}

}  // namespace

void PrintReport(const Report& r) {
  std::printf("\nvarnik_client_bench (%s; best of the runs)\n", r.machine.c_str());
  std::printf("big table: %llu objects, encoded %.1f MB (bodies + names)\n\n",
              static_cast<unsigned long long>(r.rawObjects), Mb(r.encodedBytes));
  std::printf("%-34s %9.3f s %9.0f obj/s\n", "listing, raw SQLite read + decode", r.raw,
              r.rawObjects / r.raw);
  Listing("listing, client over TCP", r.tcp, r.raw);
  Listing("listing, client in-process", r.inProcess, r.raw);
  std::printf("%-34s %9.3f s\n", "header listing, client over TCP", r.tcp.headerListing);
  std::printf("%-34s %9.3f s\n", "header listing, client in-process", r.inProcess.headerListing);
  std::printf("\n%-34s %9.0f /s\n", "raw single-row updates (FULL, WAL)", r.rawUpdate.PerSecond());
  Saves("save cycle over TCP", r.tcp.saveOne, r.tcp.saveEight, r.rawUpdate.PerSecond());
  Saves("save cycle in-process", r.inProcess.saveOne, r.inProcess.saveEight,
        r.rawUpdate.PerSecond());
  Saves("save in one call over TCP", r.tcp.saveCallOne, r.tcp.saveCallEight,
        r.rawUpdate.PerSecond());
  Saves("save in one call in-process", r.inProcess.saveCallOne, r.inProcess.saveCallEight,
        r.rawUpdate.PerSecond());
  std::printf("\n%-34s %9.3f s (%llu found)\n", "pattern query, all tables, TCP", r.tcp.query,
              static_cast<unsigned long long>(r.tcp.queryFound));
  std::printf("%-34s %9.3f s (%llu found)\n", "pattern query, all tables, in-proc",
              r.inProcess.query, static_cast<unsigned long long>(r.inProcess.queryFound));
  std::printf("\nclient memory holding the big table (TCP client), against the encoded size\n");
  Memory("headers only, after the names", r.memHeaders, r.encodedBytes);
  Memory("after the names", r.memNames, r.encodedBytes);
  Memory("after every field value", r.memFull, r.encodedBytes);
  std::printf("\nscaling of the listing (microseconds per object; flat = linear)\n");
  std::printf("%10s %12s %12s %12s\n", "objects", "TCP", "in-process", "raw");
  for (const ScalePoint& p : r.scale) {
    // Seconds per listing become microseconds per object: 0.5 s for 100000 objects prints 5.00.
    std::printf("%10llu %12.2f %12.2f %12.2f\n", static_cast<unsigned long long>(p.objects),
                p.tcp / p.objects * 1e6, p.inProcess / p.objects * 1e6, p.raw / p.objects * 1e6);
  }
}

}  // namespace varnik::bench
